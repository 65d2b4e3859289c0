/*
 * Builds little-endian BGL files byte by byte and checks what the airport reader makes of them,
 * alongside two real scenery files from the shared test data. The builders nest. parkingList,
 * helipad, nameSubrecord and otherSubrecord make subrecords, and airportRecord puts them behind a
 * fixed header and back-patches its size. bglFile then lays the records out behind a header, a
 * section table and one subsection entry per section, computing every offset. The BglFile fixture
 * writes each file into its folder and collects every airport that gf_readBglAirports hands to its
 * callback. Tests then cut, patch or duplicate bytes to reach edge cases the real files never
 * show.
 */
#include "airports/bgl_file.h"
#include "core/scan_throttle.h"
#include "core/text.h"
#include "liveries/scan_messages.h"
#include "support/params_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace fs = std::filesystem;

// Hand-made BGL files for the cases the real scenery files do not show: the header, one section
// entry per airport section, one subsection per section and the records behind.
namespace {

using Bytes = std::vector<std::uint8_t>;

// One parking spot as parkingList writes it. The defaults form a spot the reader keeps (type 8,
// radius 20), so each test changes only the field it is about.
struct Parking {
    std::uint32_t nameCode = 12; // "A"
    std::uint32_t type = 8;
    std::uint32_t number = 1;
    float radius = 20.0f;
    float heading = 90.0f;
    LatLon position{52.3, 4.76};
    // Used twice by parkingList: it goes into the top byte of the packed first word, and it also
    // sets how many 4-byte airline codes follow the spot.
    std::uint32_t airlineCodes = 0;
};

// Writes the low byte first, so 0x00AD becomes AD 00; every multi-byte value in these files is
// written little-endian.
void putU16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(Bytes& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes the float's bit pattern unchanged as a little-endian word, which is how radius, heading
// and width fields are written here.
void putFloat(Bytes& out, float value)
{
    putU32(out, std::bit_cast<std::uint32_t>(value));
}

void putPosition(Bytes& out, LatLon position)
{
    // Scales longitude so that -180..180 spans 3 * 2^28 units, rounding by adding 0.5 before the
    // cast. Longitude 0 gives 180 * 805306368 / 360 = 402653184.
    putU32(out, static_cast<std::uint32_t>((position.longitude + 180.0) * (3.0 * 268435456.0) / 360.0 + 0.5));
    // Latitude counts down from 90, with 180 degrees spanning 2^29 units. Latitude 0 gives 90 *
    // 536870912 / 180 = 268435456, and southern latitudes give larger values.
    putU32(out, static_cast<std::uint32_t>((90.0 - position.latitude) * 536870912.0 / 180.0 + 0.5));
}

// Packs text as base-38 digits, first character most significant, then shifts left by 5 so the
// five low bits stay zero.
std::uint32_t packIdentifier(std::string_view text)
{
    std::uint32_t value = 0;
    for (const char c : text) {
        // Space is 0, '0'..'9' become 2..11 and 'A'..'Z' become 12..37. So "A" alone packs to 12
        // << 5 = 384, and Parking's nameCode 12 is the same letter digit.
        const std::uint32_t digit = c == ' ' ? 0 : (c >= '0' && c <= '9') ? c - 46 : c - 53;
        value = value * 38 + digit;
    }
    return value << 5;
}

// Writes the record's final length into bytes 2..5, the size word after the 2-byte id. It must run
// after the last byte is appended, and the record needs at least six bytes.
void patchSize(Bytes& record)
{
    const auto size = static_cast<std::uint32_t>(record.size());
    for (int i = 0; i < 4; ++i)
        record[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

// Builds a parking-list subrecord: id, size, a 16-bit spot count, then each spot. The newer layout
// has its own id and one extra word per spot.
Bytes parkingList(const std::vector<Parking>& items, bool newLayout)
{
    Bytes out;
    putU16(out, newLayout ? 0x00AD : 0x003D);
    // Size placeholder that patchSize overwrites once the list is complete.
    putU32(out, 0);
    putU16(out, static_cast<std::uint16_t>(items.size()));
    for (const Parking& item : items) {
        // Packs name code, type, number and airline-code count at bits 0, 8, 12 and 24 of one
        // word. The defaults give 12 | 8 << 8 | 1 << 12 = 0x180C.
        putU32(out, item.nameCode | (item.type << 8) | (item.number << 12) | (item.airlineCodes << 24));
        putFloat(out, item.radius);
        putFloat(out, item.heading);
        for (int i = 0; i < 4; ++i)
            putFloat(out, 0.0f); // tee offsets
        putPosition(out, item.position);
        // The newer layout adds one word per spot, making a spot 40 bytes instead of 36 (packed
        // word, radius, heading, four offsets, two position words) before any airline codes.
        if (newLayout)
            putU32(out, 0);
        // Airline codes trail the spot at 4 bytes each. A reader that ignores the count in the
        // packed word would look for the next spot inside them.
        for (std::uint32_t i = 0; i < item.airlineCodes; ++i)
            putU32(out, 0x41424300);
    }
    patchSize(out);
    return out;
}

// Builds a helipad subrecord whose fields add up to exactly 36 bytes, so the size is written
// directly and patchSize is not needed.
Bytes helipad(LatLon position, float width, float heading)
{
    Bytes out;
    putU16(out, 0x0026);
    putU32(out, 36);
    out.push_back(4); // surface
    out.push_back(1); // type
    putU32(out, 0);   // colour
    putPosition(out, position);
    putU32(out, 0); // altitude
    // Writes the width into two consecutive float fields, followed by the heading. The tests
    // expect width 30 to come back as radius 15.
    putFloat(out, width);
    putFloat(out, width);
    putFloat(out, heading);
    return out;
}

// Builds a name subrecord whose declared size is also its length: size - 6 name bytes after the
// header, cut or zero-padded. For example, size 12 with "One" gives "One" plus three zeros.
Bytes nameSubrecord(std::string_view name, std::uint32_t size)
{
    Bytes out;
    putU16(out, 0x0019);
    putU32(out, size);
    for (std::size_t i = 0; i + 6 < size; ++i)
        out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    return out;
}

Bytes otherSubrecord(std::uint16_t id, std::uint32_t size)
{
    Bytes out;
    putU16(out, id);
    putU32(out, size);
    // The length never drops below the 6-byte header. So size 0 still yields the id and size
    // fields while declaring a length the reader cannot advance by.
    out.resize(std::max<std::size_t>(size, 6), 0);
    return out;
}

// Builds an airport record: a fixed header (56 bytes older layout, 60 newer) followed by the
// subrecords. The position is always the same point, so tests tell airports apart by code.
Bytes airportRecord(std::string_view code, bool newLayout, std::int32_t altitudeMm, const std::vector<Bytes>& subrecords)
{
    Bytes out;
    putU16(out, newLayout ? 0x00AB : 0x003C);
    putU32(out, 0);
    // Pads to offset 12, where the position begins.
    out.resize(12, 0);
    putPosition(out, {52.308601, 4.763889});
    // Altitude in millimetres at offset 20; the cast keeps a negative value as its
    // two's-complement bits.
    putU32(out, static_cast<std::uint32_t>(altitudeMm));
    out.resize(40, 0);
    // Packed identifier at offset 40.
    putU32(out, packIdentifier(code));
    // The header length is where the subrecord walk starts, so it differs by layout.
    out.resize(newLayout ? 60 : 56, 0);
    for (const Bytes& sub : subrecords)
        out.insert(out.end(), sub.begin(), sub.end());
    patchSize(out);
    return out;
}

// Builds a whole file: header, one 20-byte section entry and one 16-byte subsection entry per
// element of sections, then every record in order. With one section, the section table starts at
// 56, subsection entries at 76 and records at 92; hostileBgl relies on these offsets.
Bytes bglFile(const std::vector<std::vector<Bytes>>& sections, std::uint32_t sizeFlags = 1)
{
    const auto count = static_cast<std::uint32_t>(sections.size());
    Bytes out;
    // Header words; the test that changes byte 4 from this 0x38 to 0x40 gets no airports back.
    putU32(out, 0x19920201);
    putU32(out, 0x38);
    out.resize(20, 0);
    // Section count at offset 20, which SectionTestAndFileNames reads back through cut[20].
    putU32(out, count);
    out.resize(56, 0);
    const std::uint32_t tables = 56 + 20 * count;
    std::uint32_t data = tables + 16 * count;
    std::vector<std::uint32_t> dataSizes;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Section type, in the entry's first byte; overwriting offset 56 with 0x25 turns it into a
        // non-airport section.
        putU32(out, 3);
        // sizeFlags defaults to 1. The test that passes 0x10001 calls that 20-byte subsection
        // entries, and the reader returns no airports from them.
        putU32(out, sizeFlags);
        // One subsection per section; its entry lies at slot i of the subsection table, and the
        // table size is 16.
        putU32(out, 1);
        putU32(out, tables + 16 * i);
        putU32(out, 16);
    }
    for (const auto& records : sections) {
        std::uint32_t size = 0;
        for (const Bytes& record : records)
            size += static_cast<std::uint32_t>(record.size());
        // Subsection entry: a fixed first word, the record count, the absolute data offset and the
        // byte length. data then advances so each section's records follow the previous section's.
        putU32(out, 0x00012345);
        putU32(out, static_cast<std::uint32_t>(records.size()));
        putU32(out, data);
        putU32(out, size);
        data += size;
    }
    for (const auto& records : sections)
        for (const Bytes& record : records)
            out.insert(out.end(), record.begin(), record.end());
    return out;
}


} // namespace

namespace {

class BglFile : public paramstest::ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        // Takes and discards any scan messages already queued, so later checks see only messages
        // the test itself produces.
        gf_takeScanMessages();
    }

    fs::path writeBgl(const Bytes& bytes, const std::string& name = "test.bgl")
    {
        const fs::path path = folder / name;
        testsupport::writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    static std::vector<BglAirport> readAll(const fs::path& path)
    {
        std::vector<BglAirport> airports;
        // The callback moves each airport into the vector, keeping the order in which the reader
        // hands them on.
        gf_readBglAirports(path, [&](BglAirport&& airport) { airports.push_back(std::move(airport)); });
        return airports;
    }

    // The airport of a one-record file with the given subrecords.
    BglAirport decodeOne(const std::vector<Bytes>& subrecords, bool newLayout = true)
    {
        // Wraps the subrecords into one newer-or-older EHAM record inside a one-section file.
        const auto airports = readAll(writeBgl(bglFile({{airportRecord("EHAM", newLayout, 0, subrecords)}})));
        EXPECT_EQ(airports.size(), 1u);
        // Returns an empty airport when none was read, so field checks fail instead of touching a
        // missing element; the size check has already reported it.
        return airports.empty() ? BglAirport{} : airports.front();
    }

    static std::vector<std::string> names(const BglAirport& airport)
    {
        std::vector<std::string> result;
        for (const BglStand& stand : airport.stands)
            result.push_back(stand.name);
        return result;
    }

    static const BglStand* findStand(const BglAirport& airport, const std::string& name)
    {
        const auto it = std::find_if(airport.stands.begin(), airport.stands.end(),
                                     [&](const BglStand& stand) { return stand.name == name; });
        // Returns a pointer into airport.stands, valid only while that airport lives unchanged, or
        // nullptr when no stand has the name.
        return it == airport.stands.end() ? nullptr : &*it;
    }
};

fs::path realBgl(const char* name)
{
    return testsupport::sharedDataDir() / "bgl" / name;
}

} // namespace

TEST_F(BglFile, RealAirportInTheNewerLayout)
{
    const fs::path path = realBgl("LEAB_ADEP5_ARV187.bgl");
    ASSERT_TRUE(lf_hasAirportSection(path));
    const auto airports = readAll(path);
    ASSERT_EQ(airports.size(), 1u);
    const BglAirport& leab = airports.front();
    EXPECT_EQ(leab.code, "LEAB");
    EXPECT_TRUE(leab.newLayout);
    EXPECT_EQ(leab.name, "Los Llanos");
    // 701344 mm / 304.8 is 2300.997, so feet are rounded, not truncated; the older file's 701000
    // mm (2299.87 ft) gives 2300.
    EXPECT_EQ(leab.elevationFeet, 2301); // 701344 mm
    EXPECT_NEAR(leab.position.latitude, 38.948472, 1e-6);
    EXPECT_NEAR(leab.position.longitude, -1.863042, 1e-6);
    // 71 parking spots, three of them fuel stations, and one helipad.
    EXPECT_EQ(leab.stands.size(), 69u);
    EXPECT_EQ(leab.helipadCount, 1u);
    EXPECT_FALSE(leab.nameClash);
    EXPECT_TRUE(scanMessages.empty());
    EXPECT_EQ(findStand(leab, "r17"), nullptr); // fuel

    const BglStand* first = findStand(leab, "r4");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, &leab.stands[1]); // behind the helipad, which comes first in the record
    EXPECT_EQ(first->parkingType, 2u);
    EXPECT_TRUE(first->ramp);
    EXPECT_FALSE(first->cargo);
    EXPECT_DOUBLE_EQ(first->radiusMetres, 15.0);
    // Headings are stored in radians.
    EXPECT_NEAR(first->heading, 359.32 * geo::kDegToRad, 1e-3);
    EXPECT_NEAR(first->latitude, 38.946192, 1e-6);
    EXPECT_NEAR(first->longitude, -1.879639, 1e-6);

    const BglStand* gate = findStand(leab, "r1"); // type 8: neither ramp nor cargo
    ASSERT_NE(gate, nullptr);
    EXPECT_FALSE(gate->ramp);
    EXPECT_FALSE(gate->cargo);
    const BglStand* north = findStand(leab, "r81");
    ASSERT_NE(north, nullptr);
    // A heading of zero comes back as exactly 2π, not 0.
    EXPECT_EQ(north->heading, geo::kTwoPi);

    // The helipad's heading is the field behind its width, not a value beyond the subrecord.
    const BglStand& pad = leab.stands.front();
    EXPECT_EQ(pad.name, "helipad1");
    EXPECT_TRUE(pad.heli);
    EXPECT_FALSE(pad.ramp);
    EXPECT_NEAR(pad.radiusMetres, 17.07, 1e-3);
    EXPECT_NEAR(pad.heading, 255.8196 * geo::kDegToRad, 1e-4);
    EXPECT_NEAR(pad.latitude, 38.953219, 1e-6);
}

TEST_F(BglFile, RealAirportInTheOlderLayoutHasTheSameStands)
{
    const auto older = readAll(realBgl("LEAB_ADEP4_ARV187.bgl"));
    const auto newer = readAll(realBgl("LEAB_ADEP5_ARV187.bgl"));
    ASSERT_EQ(older.size(), 1u);
    ASSERT_EQ(newer.size(), 1u);
    EXPECT_FALSE(older.front().newLayout);
    EXPECT_EQ(older.front().name, "Albacete");
    EXPECT_EQ(older.front().elevationFeet, 2300); // 701000 mm
    // Both layouts of this airport yield the same stand names in the same order, though their
    // names and elevations differ.
    EXPECT_EQ(names(older.front()), names(newer.front()));
}

TEST_F(BglFile, ScanTaskHandsOnAirportsAndAlwaysGivesItsSlotBack)
{
    std::vector<std::string> codes;
    // The caller takes a scan slot before the task runs. The counter must be back to 0 after a
    // normal run, after a failure partway through and after a missing file.
    g_scanTasksRunning = 1;
    lf_toParkingPositions(realBgl("LEAB_ADEP5_ARV187.bgl"), [&](BglAirport&& a) { codes.push_back(a.code); });
    EXPECT_EQ(codes, std::vector<std::string>{"LEAB"});
    EXPECT_EQ(g_scanTasksRunning.load(), 0);

    // A file cut inside its second airport: the first stays handed on, the rest is a warning.
    const Bytes whole = bglFile({{airportRecord("EHAM", true, 0, {}),
                                  airportRecord("EDDF", true, 0, {parkingList({Parking{}, Parking{}}, true)})}});
    // Dropping the last 30 bytes leaves EHAM whole but cuts into the second spot of EDDF's parking
    // list.
    const fs::path cut = writeBgl(Bytes(whole.begin(), whole.end() - 30), "cut.bgl");
    codes.clear();
    g_scanTasksRunning = 1;
    lf_toParkingPositions(cut, [&](BglAirport&& a) { codes.push_back(a.code); });
    EXPECT_EQ(codes, std::vector<std::string>{"EHAM"});
    EXPECT_EQ(g_scanTasksRunning.load(), 0);
    EXPECT_NE(logText().find("===> Exception in lf_toParkingPositions: " + cut.string()), std::string::npos);

    g_scanTasksRunning = 1;
    // ADD_FAILURE fires if the callback is ever called for a missing file.
    lf_toParkingPositions(folder / "missing.bgl", [&](BglAirport&&) { ADD_FAILURE(); });
    EXPECT_EQ(g_scanTasksRunning.load(), 0);
}

TEST_F(BglFile, SectionTestAndFileNames)
{
    // Only ".bgl" and ".BGL" count; mixed case and a missing dot are refused.
    EXPECT_TRUE(lf_isBglFile(".bgl"));
    EXPECT_TRUE(lf_isBglFile(".BGL"));
    EXPECT_FALSE(lf_isBglFile(".Bgl"));
    EXPECT_FALSE(lf_isBglFile("bgl"));

    Bytes noAirports = bglFile({{airportRecord("EHAM", true, 0, {})}});
    noAirports[56] = 0x25; // the only section becomes a scenery object section
    EXPECT_FALSE(lf_hasAirportSection(writeBgl(noAirports, "objects.bgl")));
    EXPECT_TRUE(readAll(folder / "objects.bgl").empty());
    EXPECT_FALSE(lf_hasAirportSection(writeBgl(Bytes(14, 0), "tiny.bgl")));
    Bytes cut = bglFile({{airportRecord("EHAM", true, 0, {})}});
    // With one section this keeps 76 bytes, which is not enough; one byte more and an airport
    // section is reported.
    cut.resize(56 + 20 * static_cast<std::uint8_t>(cut[20])); // the header and its section table alone
    EXPECT_FALSE(lf_hasAirportSection(writeBgl(cut, "cut.bgl")));
    cut.push_back(0);
    EXPECT_TRUE(lf_hasAirportSection(writeBgl(cut, "cut.bgl")));
    EXPECT_FALSE(lf_hasAirportSection(folder / "missing.bgl"));

    // 20-byte subsection entries are not airport lists this reader knows.
    const fs::path wide = writeBgl(bglFile({{airportRecord("EHAM", true, 0, {})}}, 0x10001), "wide.bgl");
    // The section is still found, but readAll gets no airports from it.
    EXPECT_TRUE(lf_hasAirportSection(wide));
    EXPECT_TRUE(readAll(wide).empty());

    Bytes otherHeader = bglFile({{airportRecord("EHAM", true, 0, {})}});
    // Changes the header word at offset 4 from 0x38 to 0x40; no airports are returned.
    otherHeader[4] = 0x40;
    EXPECT_TRUE(readAll(writeBgl(otherHeader, "header.bgl")).empty());
}

TEST_F(BglFile, EachAirportSectionIsWalkedWithinItsOwnRecords)
{
    // Two airport sections whose records follow one another: every airport once, in file order.
    const auto airports = readAll(writeBgl(bglFile({{airportRecord("EHAM", false, 0, {})},
                                                    {airportRecord("EDDF", true, 0, {}), airportRecord("LFPG", true, 0, {})}})));
    // The older-layout EHAM sits in the first section and two newer-layout records in the second.
    // Each section is read from its own data offset for its own record count.
    std::vector<std::string> codes;
    for (const BglAirport& airport : airports)
        codes.push_back(airport.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"EHAM", "EDDF", "LFPG"}));
}

// Many subsection entries that all point at one chain of records, which holds one airport twice.
Bytes hostileBgl(std::uint32_t subsections, const std::vector<Bytes>& records)
{
    // Starts from a normal one-section file and keeps its record bytes and its single subsection
    // entry.
    Bytes out = bglFile({records});
    // Records begin at 92: the 56-byte header, one 20-byte section entry and one 16-byte
    // subsection entry.
    const std::size_t data = 56 + 20 + 16;
    const Bytes recordBytes(out.begin() + data, out.end());
    const Bytes entry(out.begin() + 76, out.begin() + data);
    // Cuts back to the header and section table so the subsection entries can be rewritten.
    out.resize(76);
    // The 16-bit count at offset 64 is the section entry's third word; the entry's table offset
    // stays at 76.
    out[64] = static_cast<std::uint8_t>(subsections); // the section's subsection count
    out[65] = static_cast<std::uint8_t>(subsections >> 8);
    for (std::uint32_t i = 0; i < subsections; ++i) {
        Bytes moved = entry;
        // With n entries the records start at 76 + 16n, the same as 92 - 16 + 16n. For 500 that is
        // 8076, and every copy's data offset (entry bytes 8..11) is set to it.
        const std::uint32_t first = data - 16 + 16 * subsections;
        for (int b = 0; b < 4; ++b)
            moved[8 + b] = static_cast<std::uint8_t>(first >> (8 * b));
        out.insert(out.end(), moved.begin(), moved.end());
    }
    out.insert(out.end(), recordBytes.begin(), recordBytes.end());
    return out;
}

TEST_F(BglFile, EveryRecordAndAirportOncePerFileWhateverTheTablesSay)
{
    const fs::path path = writeBgl(hostileBgl(500, {airportRecord("EHAM", true, 0, {}), airportRecord("EDDF", true, 0, {}),
                                                    airportRecord("EHAM", true, 0, {})}));
    std::vector<std::string> codes;
    for (const BglAirport& airport : readAll(path))
        codes.push_back(airport.code);
    // 500 entries name the same three records, and EHAM appears twice among them, yet each airport
    // comes out once in first-seen order.
    EXPECT_EQ(codes, (std::vector<std::string>{"EHAM", "EDDF"}));
}

TEST_F(BglFile, IdentifiersOfFourCharactersOnly)
{
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode(packIdentifier("EHAM")).text, "EHAM");
    // Setting the five low bits, which packIdentifier leaves zero, does not stop the code being
    // accepted.
    EXPECT_TRUE(lf_decodeIdentifierOrRegionCode(packIdentifier("EHAM") | 0x1F).accepted);
    EXPECT_TRUE(lf_decodeIdentifierOrRegionCode(packIdentifier("K2G4")).accepted);
    // Three characters decode but are not accepted; a space inside a code is not accepted either,
    // though its text is kept.
    EXPECT_FALSE(lf_decodeIdentifierOrRegionCode(packIdentifier("SFO")).accepted);
    const BglIdentifier blank = lf_decodeIdentifierOrRegionCode(packIdentifier("EH M"));
    EXPECT_EQ(blank.text, "EH M");
    EXPECT_FALSE(blank.accepted);
    // A single letter decodes to empty text.
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode(packIdentifier("E")).text, "");

    const auto airports = readAll(writeBgl(bglFile({{airportRecord("SFO", true, 0, {}), airportRecord("EH M", true, 0, {}),
                                                     airportRecord("KSFO", true, 0, {})}})));
    // Only KSFO, whose code is accepted, is handed on; the other two records are dropped.
    ASSERT_EQ(airports.size(), 1u);
    EXPECT_EQ(airports.front().code, "KSFO");
}

TEST_F(BglFile, AirportNamesAndAltitude)
{
    const std::string longName(50, 'N');
    // Name bytes are the declared size minus 6: sizes 52, 48 and 47 carry 46, 42 and 41 bytes, and
    // the decoded names are 44, 42 and 40 characters long.
    EXPECT_EQ(decodeOne({nameSubrecord(longName, 52)}).name, std::string(44, 'N'));
    EXPECT_EQ(decodeOne({nameSubrecord(longName, 48)}).name, std::string(42, 'N'));
    EXPECT_EQ(decodeOne({nameSubrecord(longName, 47)}).name, std::string(40, 'N')) << "two of three bytes left over";
    // Size 7 carries only "A", yet two bytes are read, the second being the next subrecord's id
    // byte 'B'.
    EXPECT_EQ(decodeOne({nameSubrecord("A", 7), otherSubrecord('B', 6)}).name, "AB") << "never fewer than two bytes";
    EXPECT_EQ(decodeOne({nameSubrecord("Schiphol", 48)}).name, "Schiphol");

    // Two different names leave name empty and keep both in names; two equal names keep that name.
    const BglAirport twoNames = decodeOne({nameSubrecord("One", 12), nameSubrecord("Two", 12)});
    EXPECT_EQ(twoNames.name, "");
    EXPECT_EQ(twoNames.names, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(decodeOne({nameSubrecord("Same", 12), nameSubrecord("Same", 12)}).name, "Same");

    // Millimetres to feet, rounded: -3000 mm is -9.8 ft, giving -10. Values outside the accepted
    // range give 0, as for 4,000,000 mm (about 13,123 ft) and -7000 mm (-23 ft); 3,048,000 mm is
    // exactly 10,000 ft and kept.
    EXPECT_EQ(gf_bglAltitudeFeet(-3000), -10);
    EXPECT_EQ(gf_bglAltitudeFeet(4000000), 0);
    EXPECT_EQ(gf_bglAltitudeFeet(-7000), 0); // -23 ft
    EXPECT_EQ(gf_bglAltitudeFeet(3048000), 10000);
}

TEST_F(BglFile, ParkingNamesAreMadeUniqueWithSuffixLetters)
{
    // Eight spots named A12, then three with other name codes.
    std::vector<Parking> spots(8, Parking{12, 8, 12});
    spots.push_back(Parking{10, 8, 12}); // g12
    spots.push_back(Parking{0, 8, 3});   // 3
    spots.push_back(Parking{40, 8, 1});  // code 40 lies past "Z"
    const BglAirport airport = decodeOne({parkingList(spots, true)});
    // The first A12 keeps its name and the next six get a to f; the eighth is dropped with a
    // single warning.
    EXPECT_EQ(names(airport),
              (std::vector<std::string>{"A12", "A12a", "A12b", "A12c", "A12d", "A12e", "A12f", "g12", "3", "]1"}));
    EXPECT_TRUE(airport.nameClash);
    EXPECT_FALSE(airport.stands[0].nameSuffixed);
    EXPECT_TRUE(airport.stands[1].nameSuffixed);
    EXPECT_EQ(airport.stands[1].suffix, "a");
    EXPECT_EQ(airport.stands[1].number, 12u);
    ASSERT_EQ(scanMessages.size(), 1u);
    EXPECT_EQ(scanMessages[0], "===> Warning more then 6 the same ids A12, in " + (folder / "test.bgl").string());

    // Equal codes with different numbers are no clash, in the older layout too.
    EXPECT_FALSE(decodeOne({parkingList({Parking{12, 8, 1}, Parking{12, 8, 2}}, false)}, false).nameClash);
}

TEST_F(BglFile, ParkingSpotsByRadiusTypeAndPosition)
{
    // Radii 1.0 and 200.0 are skipped with a message while 1.01 and 199.9 are kept. Types 12 and 0
    // are dropped without a message. The type 7 spot at 0.0005,0.01 is skipped with a message,
    // while the type 1 spot at -0.0001,0.01 is kept.
    const BglAirport airport = decodeOne(
        {parkingList({Parking{12, 5, 1, 1.0f}, Parking{12, 5, 2, 200.0f}, Parking{12, 5, 3, 1.01f},
                      Parking{12, 9, 4, 199.9f, 0.0f}, Parking{12, 12, 5}, Parking{12, 0, 6},
                      Parking{12, 7, 7, 20.0f, 90.0f, {0.0005, 0.01}}, Parking{12, 1, 8, 20.0f, 90.0f, {-0.0001, 0.01}}},
                     false)},
        false);
    ASSERT_EQ(names(airport), (std::vector<std::string>{"A3", "A4", "A8"}));
    const BglStand& cargo = airport.stands[0];
    // Type 5 is both cargo and ramp; type 9 is neither.
    EXPECT_TRUE(cargo.cargo);
    EXPECT_TRUE(cargo.ramp);
    EXPECT_FALSE(cargo.heli);
    // 90 degrees is π/2 radians.
    EXPECT_DOUBLE_EQ(cargo.heading, 1.5707963267948966);
    const BglStand& gate = airport.stands[1];
    EXPECT_FALSE(gate.cargo);
    EXPECT_FALSE(gate.ramp);
    EXPECT_EQ(gate.heading, 6.283185307179586);
    EXPECT_NEAR(gate.radiusMetres, 199.9, 1e-4);
    EXPECT_EQ(airport.stands[2].parkingType, 1u);

    const std::string path = (folder / "test.bgl").string();
    // Messages come in input order; the position message names no file.
    EXPECT_EQ(scanMessages, (std::vector<std::string>{"skipped position with radius 1.0 meters, in " + path,
                                                      "skipped position with radius 200.0 meters, in " + path,
                                                      "lat/lon: 0.000500,0.010000, incorrect (skipped) "}));
}

TEST_F(BglFile, ParkingItemsStepOverTheirAirlineCodes)
{
    // The first spot carries three airline codes, 12 bytes the reader must step over to find the
    // second spot in either layout.
    for (const bool newLayout : {false, true}) {
        const BglAirport airport = decodeOne(
            {parkingList({Parking{12, 8, 1, 20.0f, 90.0f, {52.3, 4.76}, 3}, Parking{12, 8, 2, 25.0f, 45.0f, {52.31, 4.77}}},
                         newLayout)},
            newLayout);
        ASSERT_EQ(names(airport), (std::vector<std::string>{"A1", "A2"})) << newLayout;
        EXPECT_DOUBLE_EQ(airport.stands[1].radiusMetres, 25.0);
        EXPECT_NEAR(airport.stands[1].latitude, 52.31, 1e-6);
        EXPECT_NEAR(airport.stands[1].longitude, 4.77, 1e-6);
    }
    // A list that claims more spots than it holds decodes those it holds.
    Bytes list = parkingList({Parking{}}, true);
    // Raises the count word at bytes 6..7 to 5 though only one spot follows.
    list[6] = 5;
    EXPECT_EQ(decodeOne({list}).stands.size(), 1u);
}

TEST_F(BglFile, SubrecordsUpToTheFirstParkingList)
{
    // Other subrecords are stepped over; a second parking list is not looked at.
    const BglAirport airport = decodeOne({otherSubrecord(0x0011, 26), nameSubrecord("Schiphol", 16),
                                          parkingList({Parking{12, 8, 1}}, true), parkingList({Parking{12, 8, 2}}, true)});
    EXPECT_EQ(airport.name, "Schiphol");
    EXPECT_EQ(names(airport), std::vector<std::string>{"A1"});
    // The older layout's list id is not a parking list in the newer layout.
    EXPECT_TRUE(decodeOne({parkingList({Parking{}}, false)}, true).stands.empty());
    // A subrecord too short to advance ends the walk instead of holding it.
    EXPECT_TRUE(decodeOne({otherSubrecord(0x0011, 0), parkingList({Parking{}}, true)}).stands.empty());
}

TEST_F(BglFile, HelipadsOncePerPositionWithinOneAirport)
{
    const LatLon pad{52.30111, 4.7611};
    // Within EHAM: a duplicate position, a pad at 0,0 and a second pad; EDDF repeats the first
    // pad's position.
    const Bytes file = bglFile({{airportRecord("EHAM", true, 0,
                                               {nameSubrecord("Schiphol", 16), helipad(pad, 30.0f, 0.0f),
                                                helipad(pad, 30.0f, 0.0f), helipad({0.0, 0.0}, 30.0f, 0.0f),
                                                helipad({52.302, 4.762}, 20.0f, 90.0f)}),
                                 airportRecord("EDDF", true, 0, {helipad(pad, 30.0f, 0.0f)})}});
    const auto airports = readAll(writeBgl(file));
    ASSERT_EQ(airports.size(), 2u);
    // The duplicate and the 0,0 pad are skipped, so two pads are counted. EDDF keeps its own
    // helipad1 because duplicates are looked for only within one airport.
    EXPECT_EQ(names(airports[0]), (std::vector<std::string>{"helipad1", "helipad2"}));
    EXPECT_EQ(airports[0].helipadCount, 2u);
    // Width 30 gives radius 15, and heading 0 becomes 2π, as for parking spots.
    EXPECT_EQ(airports[0].stands[0].heading, geo::kTwoPi);
    EXPECT_DOUBLE_EQ(airports[0].stands[0].radiusMetres, 15.0);
    EXPECT_DOUBLE_EQ(airports[0].stands[1].heading, 1.5707963267948966);
    EXPECT_EQ(names(airports[1]), std::vector<std::string>{"helipad1"});

    std::string position;
    gf_formatLatLon({airports[0].stands[0].latitude, airports[0].stands[0].longitude}, position);
    // The duplicate message carries the airport name from its name subrecord and the formatted
    // position of the kept pad.
    EXPECT_EQ(scanMessages, (std::vector<std::string>{"double helipad Schiphol (skipped) " + position,
                                                      "lat/lon helipad incorrect (skipped): 0.000000,0.000000"}));
}
