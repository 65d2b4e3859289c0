/*
 * Keeps one process-wide log file: gf_openLog backs it up, truncates it and writes a header, the
 * writers append prefixed lines, and gf_closeLog writes a closing time stamp. Every write goes
 * through lf_writeLine. It drops lines while the log is closed, diverts them into the current
 * thread's LogHold when one is open, and otherwise writes under logMutex. A LogHold collects lines
 * and writes them out when it ends; holds nest, and each passes its lines on to the hold it
 * interrupted.
 */
#include "core/log.h"

#include "core/clock.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/version.h"

#include <atomic>
#include <ctime>
#include <fstream>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kLogFile = "Log.txt";

std::mutex logMutex;
std::ofstream logStream;
// Mirrors logStream.is_open() so that writers can test it without the lock.
std::atomic<bool> logOpen{false};

// The lines of this thread's open LogHold; null when none is open.
thread_local std::vector<std::string>* heldLines = nullptr;

void lf_writeLine(std::string_view prefix, std::string_view text)
{
    // The open flag is tested before buffering, so lines given while the log is closed are lost
    // even inside a LogHold.
    if (!logOpen.load(std::memory_order_acquire))
        return;
    if (heldLines != nullptr) {
        heldLines->push_back(std::string(prefix).append(text));
        return;
    }
    std::lock_guard lock(logMutex);
    // Tested again under the lock because gf_closeLog may have closed the stream after the flag
    // was read.
    if (!logStream.is_open())
        return;
    // std::endl flushes, so each line reaches the file as it is written.
    logStream << prefix << text << std::endl;
}

} // namespace

void gf_openLog()
{
    // The previous file is saved before the truncating open below discards it.
    gf_backupFile(kLogFile);
    std::lock_guard lock(logMutex);
    if (logStream.is_open())
        logStream.close();
    // Clears error bits left by an earlier failed open or close so that the stream can be opened
    // again.
    logStream.clear();
    logStream.open(kLogFile, std::ios::out | std::ios::trunc);
    if (!logStream.is_open()) {
        logStream.clear();
        // The flag stays false on failure, so writers keep dropping lines.
        throw qmx::SysErrorException(40, std::string("Failed to write file ") + kLogFile);
    }
    logStream << fmt::format("{} (utc) {} version {} for {}", gf_utcTimeText(std::time(nullptr)),
                             "Orvanta_P3D", gf_versionText(g_programVersion), "Prepar3D v5/v6")
              << std::endl;
    // Set only after the header is written, with release order, so a writer that sees true finds
    // the stream open.
    logOpen.store(true, std::memory_order_release);
}

void gf_closeLog()
{
    // Under the log mutex: a line another thread writes at that moment would be a data race on the stream.
    std::lock_guard lock(logMutex);
    if (!logStream.is_open())
        return;
    logStream << gf_utcTimeText(std::time(nullptr)) << std::endl;
    // Cleared before close so that writers stop at the flag instead of waiting on the lock for a
    // stream that is about to close.
    logOpen.store(false, std::memory_order_release);
    logStream.close();
}

bool gf_logIsOpen() noexcept
{
    return logOpen.load(std::memory_order_acquire);
}

void gf_log(std::string_view text)
{
    lf_writeLine({}, text);
}

void gf_logLine(const std::string& text)
{
    lf_writeLine({}, text);
}

void gf_logWarning(const std::string& text)
{
    lf_writeLine("===> ", text);
}

void gf_logIndented(const std::string& text)
{
    lf_writeLine("          ", text);
}

// Saves the hold already open on this thread and installs its own buffer. The destructor restores
// the outer hold before writing, so when holds nest the inner lines go into the outer hold rather
// than the file.
LogHold::LogHold() : outer_(heldLines)
{
    heldLines = &held_;
}

LogHold::~LogHold()
{
    heldLines = outer_;
    gf_logHeldLines(held_);
}

std::vector<std::string> LogHold::take()
{
    // Hands out the lines held so far and leaves the buffer empty, so the destructor writes only
    // lines held after the call.
    return std::exchange(held_, {});
}

void gf_logHeldLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        lf_writeLine({}, line);
}

// n is width plus pad, rounded up to an even number. With width 10, pad 1 and text "ABC", n is 12,
// which is more than 5, so the banner is five stars, the text between blanks, and five stars.
// Empty text gives n stars, and text of n-2 characters or more is given alone.
std::string gf_starLine(std::int64_t width, std::int64_t pad, bool newlineBefore, bool newlineAfter,
                        std::string_view text)
{
    std::string banner = newlineBefore ? "\n" : "";
    std::int64_t n = width + pad;
    if (n % 2 != 0)
        ++n;
    const auto textLength = static_cast<std::int64_t>(text.size());
    if (text.empty()) {
        if (n > 0)
            banner.append(static_cast<std::size_t>(n), '*');
    } else if (n > textLength + 2) {
        const std::string stars(static_cast<std::size_t>(n / 2 - 1), '*');
        banner += stars;
        banner += ' ';
        banner += text;
        banner += ' ';
        banner += stars;
    } else {
        banner += text;
    }
    if (newlineAfter)
        banner += '\n';
    return banner;
}
