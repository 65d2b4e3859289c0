/*
 * Turns an Enter in one of the main window's edit boxes into a setting change. gf_textBoxEnter
 * finds the control by its id and picks a handler by the box's dynamic type. Number boxes read the
 * box text, cut the way a window-text buffer would cut it, and parse it with stoi/stof rules. They
 * then store and save the value and always write the stored value back into the box. String boxes
 * go to the callsign, destination or install path handlers. Work for other threads is only
 * requested through atomic flags such as parkingRequestFlag, blockRequestFlag and
 * maxLiveRequestFlag; the message line is cleared before each handler acts.
 */
#include "app/text_boxes.h"

#include "airports/airport_services.h"
#include "app/message_line.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/log.h"
#include "core/windows_glue.h"
#include "params/control_port.h"
#include "params/names.h"
#include "params/parameter_store.h"
#include "run/exit.h"
#include "run/run_flags.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>

namespace {

// Number boxes are read through a 511-unit cut and text boxes through a 2047-unit cut. Anything
// past the cut is dropped before parsing, as a fixed window-text buffer would drop it.
constexpr std::size_t kNumberBoxUnits = 511;
constexpr std::size_t kTextBoxUnits = 2047;

// The start of the number: white space skipped, and a '+' that std::from_chars does not take.
// Null when what follows cannot start a number.
const char* lf_numberStart(const std::string& text)
{
    const char* p = text.c_str();
    // Skips ' ' and the characters '\t' through '\r', which is the C locale's white-space set,
    // without consulting any locale.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    // A second sign after a '+' makes the text no number. Without this check, "+-5" would reach
    // from_chars as "-5" and give -5, which stoi refuses.
    if (*p == '+') {
        ++p;
        if (*p == '-' || *p == '+')
            return nullptr;
    }
    return p;
}

// Where the digits of a hexadecimal number start: after "0x" or "0X" when a hex digit follows (a
// '.' may come first); null otherwise.
const char* lf_hexDigits(const char* first, const char* last)
{
    // The text needs "0x" plus at least one more character. For "0xg" or a bare "0x" the result is
    // null, so the caller parses only the leading "0", as stof does.
    if (last - first < 3 || first[0] != '0' || (first[1] != 'x' && first[1] != 'X'))
        return nullptr;
    const char* digit = first + 2;
    // A hex float may start with its point, as in "0x.8" (0.5); the check then looks one character
    // further for a hex digit.
    if (*digit == '.')
        ++digit;
    // The pointer returned is first + 2, not digit, so that a leading '.' is still part of what
    // from_chars reads.
    return digit < last && std::isxdigit(static_cast<unsigned char>(*digit)) != 0 ? first + 2 : nullptr;
}

// std::from_chars, which takes no "0x", also for the hexadecimal numbers that std::stof reads.
std::from_chars_result lf_floatFromChars(const char* first, const char* last, float& value)
{
    // The sign is taken off before the prefix check because from_chars in hex format takes neither
    // the sign nor "0x". For example, "-0x10" reads "10" as hex, giving 16, which is then negated
    // to -16.
    const bool negative = first != last && *first == '-';
    const char* hex = lf_hexDigits(first + (negative ? 1 : 0), last);
    if (hex == nullptr)
        return std::from_chars(first, last, value);
    const std::from_chars_result result = std::from_chars(hex, last, value, std::chars_format::hex);
    if (negative)
        value = -value;
    return result;
}

// The box's text cut to `maxUnits` UTF-16 characters, as a window text read into a buffer of
// that size would be; empty when it is no valid text (the failure is logged).
std::string lf_boxText(const ParameterControl& control, std::size_t maxUnits)
{
    try {
        std::u16string wide = gf_utf8ToUtf16(gf_controlText(control));
        if (wide.size() > maxUnits) {
            std::size_t cut = maxUnits;
            // A high surrogate (0xD800–0xDBFF) left as the last unit would make the UTF-8
            // conversion fail. In that case one more unit goes, so a 511-unit cut keeps 510 units.
            if (cut > 0 && wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF)
                --cut; // never split a surrogate pair
            wide.resize(cut);
        }
        return gf_utf16ToUtf8(wide);
    } catch (const std::exception& e) {
        // The number handlers read an empty result as a cleared box, so text that does not convert
        // resets the value to its default.
        gf_log(e.what());
        return {};
    }
}

// Only the bytes 'a' to 'z' change. UTF-8 bytes above 0x7F pass through, so non-ASCII letters keep
// their case.
std::string lf_upperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The int boxes whose Enter has more to do than storing the value.
void lf_afterIntChange(IntTextBox& box, std::int32_t oldValue)
{
    // Boxes are told apart by their address against the global parameter objects, so each branch
    // fires for one instance only.
    if (&box == &CUSTOM_MAX_PARK || &box == &parking_percentage) {
        lf_showRespondDelay();
    } else if (&box == &LATERAL_RANGE) {
        airportParametersChanged.store(true);
        gf_mirrorLateralRange();
    } else if (&box == &MAX_LIVE) {
        // With static parking on, the new limit counts as an airport parameter. Otherwise it is
        // kept as the user's own limit in userMaxLive.
        if (staticParkingActive.load())
            airportParametersChanged.store(true);
        else
            userMaxLive.store(MAX_LIVE.value.load());
        // The live aircraft beyond the limit are the work thread's to remove.
        maxLiveRequestFlag.store(true);
    } else if (&box == &MATCHING_DEPTH) {
        // Only a deeper matching depth raises the flag; an equal or smaller depth raises nothing.
        if (MATCHING_DEPTH.value.load() > oldValue)
            matchingDepthChangedFlag.store(true);
    }
}

} // namespace

// A null start is turned into the same invalid_argument result that from_chars gives, so one error
// check covers both cases. Characters after the digits are ignored, as in stoi: "42abc" gives 42.
int gf_parseStoi(const std::string& text)
{
    const char* first = lf_numberStart(text);
    int value = 0;
    const char* last = text.c_str() + text.size();
    const auto [end, error] = first != nullptr ? std::from_chars(first, last, value)
                                               : std::from_chars_result{last, std::errc::invalid_argument};
    // Out of range is checked first. For example, "99999999999" throws out_of_range, not
    // invalid_argument.
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stoi argument out of range");
    if (error != std::errc())
        throw std::invalid_argument("invalid stoi argument");
    return value;
}

// Hex input goes through lf_floatFromChars. A value such as "1e50" gives result_out_of_range and
// throws out_of_range.
float gf_parseStof(const std::string& text)
{
    const char* first = lf_numberStart(text);
    float value = 0.0f;
    const char* last = text.c_str() + text.size();
    const auto [end, error] = first != nullptr ? lf_floatFromChars(first, last, value)
                                               : std::from_chars_result{last, std::errc::invalid_argument};
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stof argument out of range");
    // NaN is refused: it passes the clamp unchanged, and its rounding to MAX_FIT is undefined.
    if (error != std::errc() || std::isnan(value))
        throw std::invalid_argument("invalid stof argument");
    return value;
}

// dynamic_cast on a null or non-box control gives null each time, so an unknown id falls through
// to false.
bool gf_textBoxEnter(std::uint16_t controlId)
{
    ParameterControl* control = gf_findControl(controlId);
    if (auto* box = dynamic_cast<IntTextBox*>(control))
        gf_intTextBoxEnter(*box);
    else if (auto* box = dynamic_cast<FloatTextBox*>(control))
        gf_floatTextBoxEnter(*box);
    else if (auto* box = dynamic_cast<StringTextBox*>(control))
        gf_stringTextBoxEnter(*box);
    else
        return false;
    return true;
}

void gf_intTextBoxEnter(IntTextBox& box)
{
    gf_clearMessage();
    // The old value is read before processing so that lf_afterIntChange can compare it with the
    // new one; MATCHING_DEPTH relies on this.
    const std::int32_t oldValue = box.value.load();
    if (lf_processTbInt(box))
        lf_afterIntChange(box, oldValue);
}

void gf_floatTextBoxEnter(FloatTextBox& box)
{
    gf_clearMessage();
    // Outside static parking the && skips lf_processTbFloat. The box is then neither read nor
    // rewritten, so the typed text stays in it.
    if (staticParkingActive.load() && lf_processTbFloat(box))
        lf_showRespondDelay();
}

void gf_stringTextBoxEnter(StringTextBox& box)
{
    gf_clearMessage();
    if (&box == &BLOCK_CALLSIGN)
        lf_blockCallsign();
    else if (&box == &DESTINATION)
        lf_setDestination();
    else if (&box == &ALL_INSTALL_PATH)
        lf_installPathEntered(lf_getTextBoxText(ALL_INSTALL_PATH));
}

bool lf_processTbInt(IntTextBox& box)
{
    // parameters.xml never holds parking_percentage: each airport file carries its own.
    const bool stored = &box != &parking_percentage;
    const std::string text = lf_boxText(box, kNumberBoxUnits);
    bool changed = false;
    try {
        if (text.empty()) {
            // An empty box restores the clamped default. parking_percentage is set to 0 instead
            // and is not saved.
            box.value.store(stored ? box.clamp(box.defaultValue) : 0);
            if (stored)
                gf_saveIntParameter(box);
            changed = true;
        } else if (const int number = gf_parseStoi(text); number == box.value.load()) {
            gf_showMessage(fmt::format("Same {} value {}, no changes made", box.name, number), true);
        } else {
            box.setValue(number);
            if (stored)
                gf_saveIntParameter(box);
            changed = true;
        }
    } catch (const std::invalid_argument&) {
        // Only unparsable input is shown to the user; an out-of-range number is merely logged as a
        // warning.
        gf_showMessage(fmt::format("invalid input: {}", text), true);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("{}: {}, h={} ", "lf_processTbInt", e.what(), text));
    }
    if (changed)
        gf_showMessage(fmt::format("The new {} is {}", box.name, box.value.load()), false);
    // This runs on every path, so a rejected or adjusted entry is replaced in the box by the value
    // actually stored.
    gf_updateTextBoxFormatted(box);
    return changed;
}

bool lf_processTbFloat(FloatTextBox& box)
{
    const std::string text = lf_boxText(box, kNumberBoxUnits);
    bool changed = false;
    try {
        if (text.empty()) {
            // The float box is derived from MAX_FIT, so a reset restores both, and only MAX_FIT is
            // saved.
            box.value.store(box.clamp(box.defaultValue));
            MAX_FIT.value.store(MAX_FIT.clamp(MAX_FIT.defaultValue));
            gf_saveIntParameter(MAX_FIT);
            changed = true;
        } else if (const float number = gf_parseStof(text); number == box.value.load()) {
            gf_showMessage(fmt::format("Same {} value {}, no changes made", box.name, number), true);
        } else {
            // The span moves in half hours: MAX_FIT counts half-hour slots minus one.
            const float hours = box.clamp(number);
            MAX_FIT.setValue(static_cast<std::int32_t>(std::lround(2.0f * hours)) - 1);
            gf_saveIntParameter(MAX_FIT);
            // The box is recomputed from MAX_FIT, so it shows what MAX_FIT ended up holding. For
            // example, typing 3.3 gives lround(6.6) = 7, so MAX_FIT becomes 6 and the box shows 6
            // * 0.5 + 0.5 = 3.5.
            box.value.store(box.clamp(static_cast<float>(MAX_FIT.value.load()) * 0.5f + 0.5f));
            changed = true;
        }
    } catch (const std::exception& e) {
        // Every failure here, including unparsable text, is only logged; no message is shown and
        // the box is restored below.
        gf_log(fmt::format("{}: {}, h={} ", "lf_processTbFloat", e.what(), text));
    }
    if (changed)
        gf_showMessage(fmt::format("The new {} is {:.1F}", box.name, box.value.load()), false);
    gf_updateTextBoxFloat(box);
    return changed;
}

void lf_showRespondDelay()
{
    if (!staticParkingActive.load())
        return;
    airportParametersChanged.store(true);
    // With INITIAL_LOAD_ONLY set, the change is only marked: no recalculation is requested and no
    // delay is shown.
    if (INITIAL_LOAD_ONLY.value.load()) {
        gf_clearMessage();
        return;
    }
    const std::uint32_t n = tickCounter.load();
    // This gives the seconds to the next multiple of 15 ticks. For n = 37: 15 * (2 + 1) - 37 = 8.
    // For n = 45 the result is 15, a full cycle, never 0.
    const std::uint32_t seconds = 15 * (n / 15 + 1) - n;
    gf_showMessage(fmt::format("{} will respond in {} second{} ...", kProductName, seconds, seconds > 1 ? "s" : ""),
                   false);
    parkingRequestFlag.store(true);
}

std::string lf_getTextBoxText(const ParameterControl& control)
{
    return lf_boxText(control, kTextBoxUnits);
}

void lf_installPathEntered(const std::string& text)
{
    gf_clearError();
    // An empty box clears a stored path, and only when one is set.
    if (text.empty()) {
        if (!SIM_INSTALL_PATH.value.empty())
            gf_setParameterString(SIM_INSTALL_PATH, {});
        return;
    }
    std::error_code error;
    // The error_code overload keeps exists() from throwing; a failed check is reported instead of
    // being taken as "absent".
    const bool exists = std::filesystem::exists(gf_pathFromText(text), error);
    if (error) {
        gf_showMessage(fmt::format("This install path cannot be checked: {} ({})", text, error.message()), true);
    } else if (exists) {
        // The path is stored before the restart exit is requested.
        gf_setParameterString(SIM_INSTALL_PATH, text);
        gf_showMessage(fmt::format("Install path exists, {} will restart", kProductName), true);
        gf_requestExit(ExitReason::RestartIpp, 3);
    } else {
        gf_showMessage(fmt::format("This install path does not exist: {}", text), true);
    }
}

void lf_blockCallsign()
{
    gf_clearMessage();
    const std::string text = lf_getTextBoxText(BLOCK_CALLSIGN);
    if (text.empty()) {
        if (!BLOCK_CALLSIGN.value.empty())
            lf_unblockCallsign();
        return;
    }
    // The limits count UTF-8 bytes, not characters.
    if (text.size() < 4 || text.size() > 8) {
        gf_showMessage(fmt::format("callsign \"{}\" is not valid", text), true);
        gf_updateTextBoxString(BLOCK_CALLSIGN);
        return;
    }
    // The text is uppercased before the comparison, so "abc1" matches a stored "ABC1".
    const std::string callsign = lf_upperAscii(text);
    if (BLOCK_CALLSIGN.value == callsign) {
        gf_showMessage(fmt::format("callsign \"{}\" was already set ...", callsign), true);
        gf_updateTextBoxString(BLOCK_CALLSIGN);
        return;
    }
    gf_setParameterString(BLOCK_CALLSIGN, callsign);
    gf_updateTextBoxString(BLOCK_CALLSIGN);
    // The unblock button is enabled only while a callsign is set; lf_unblockCallsign disables it
    // again.
    gf_enableControl(g_unblockButton);
    gf_showMessage(fmt::format("live aircraft with callsign \"{}\" will be blocked", callsign), true);
    // The same flag is raised for blocking and unblocking; the value in BLOCK_CALLSIGN tells which
    // one it is.
    blockRequestFlag.store(true);
}

void lf_unblockCallsign()
{
    const std::string old = BLOCK_CALLSIGN.getValue();
    if (old.empty())
        return;
    gf_setParameterString(BLOCK_CALLSIGN, {});
    gf_updateTextBoxString(BLOCK_CALLSIGN);
    gf_disableControl(g_unblockButton);
    gf_showMessage(fmt::format("no more blocking of live aircraft \"{}\"", old), true);
    blockRequestFlag.store(true);
}

void lf_setDestination()
{
    gf_clearMessage();
    const std::string text = lf_getTextBoxText(DESTINATION);
    if (text.empty()) {
        // The reread button is enabled on this path.
        DESTINATION.value.set({}); // saved by the final exit
        gf_enableControl(g_rereadButton);
        gf_showMessage("destination set to empty", true);
        return;
    }
    // The code must be exactly 4 bytes before it is uppercased and looked up.
    if (text.size() != 4) {
        gf_showMessage(fmt::format("destination \"{}\" is not valid", text), true);
        gf_updateTextBoxString(DESTINATION);
        return;
    }
    const std::string code = lf_upperAscii(text);
    if (DESTINATION.value == code) {
        gf_showMessage(fmt::format("destination \"{}\" was already set ...", code), true);
        gf_updateTextBoxString(DESTINATION);
        return;
    }
    // Only a code found by gf_findAirport becomes the destination, passed on with its coordinates.
    if (const std::optional<AirportRecord> airport = gf_findAirport(code)) {
        lf_newDestination(code, LatLon{airport->latitude, airport->longitude});
        return;
    }
    gf_showMessage(fmt::format("destination \"{}\" is unknown ...", code), true);
    gf_updateTextBoxString(DESTINATION);
}
