/*
 * Keeps the main window's shown state, the atomic and text fields of g_mainWindow, in step with
 * the program and has the GUI thread repaint it. Workers change fields and call an invalidate
 * function. lf_requestRedraw folds all such calls made before the GUI thread runs into one queued
 * repaint, done through the hooks set by gf_setWindowHooks. The sim link and traffic subsystems
 * push their status through callbacks set by gf_followSubsystemStatus. Window position parameters
 * are read and stored here, and a value sitting at a parameter limit is replaced by a fallback.
 */
#include "app/main_window.h"

#include "app/gui_queue.h"
#include "params/parameter_store.h"
#include "params/parameters.h"
#include "simlink/sim_state.h"
#include "traffic/traffic_status.h"

#include <array>
#include <mutex>
#include <pugixml.hpp>

namespace {

// GUI thread only (set there, called there).
WindowHooks windowHooks;
// A repaint is queued and not yet done: further invalidations ride on it.
std::atomic<bool> redrawPending{false};

// Every invalidation repaints all of the window, at most once per GUI wake-up, whatever area it
// names: some changes that show in the control area are invalidated as the status area (the
// minutes to the next parking renewal, every minute), and a repaint of the status rectangle alone
// would leave them stale on the screen.
void lf_requestRedraw()
{
    // exchange both sets the flag and tells whether a repaint was already queued, so only the
    // first caller queues one.
    if (redrawPending.exchange(true))
        return;
    const bool queued = gf_runOnGui([] {
        // Cleared before the repaint, so a change made while it draws queues another repaint
        // instead of being lost.
        redrawPending.store(false);
        if (windowHooks.redraw)
            windowHooks.redraw();
    });
    // Nothing was queued, so the flag is cleared again; left set, it would swallow every later
    // request.
    if (!queued)
        redrawPending.store(false);
}

void lf_resetAtLimit(IntParameter& parameter, std::int32_t replacement)
{
    const std::int32_t value = parameter.value.load();
    // Only a value sitting exactly at the minimum or maximum is replaced; the replacement is
    // clamped into range and saved.
    if (value != parameter.minValue && value != parameter.maxValue)
        return;
    parameter.value.store(parameter.clamp(replacement));
    gf_saveIntParameter(parameter);
}

} // namespace

void gf_invalidateMessageLine()
{
    lf_requestRedraw();
}

void gf_redrawMainWindow()
{
    lf_requestRedraw();
}

void gf_keepWindowOnTop(bool on)
{
    gf_runOnGui([on] {
        if (windowHooks.stayOnTop)
            windowHooks.stayOnTop(on);
    });
}

void gf_setWindowHooks(WindowHooks hooks)
{
    windowHooks = std::move(hooks);
    // Clearing the flag makes sure the next invalidation queues a repaint for the new hooks.
    redrawPending.store(false);
}

void gf_resetMainWindowDisplay()
{
    MainWindow& w = g_mainWindow;
    for (SharedText* text : {&w.userAcTitleText, &w.parkFileText, &w.airportFileText, &w.qualityText,
                             &w.simNameText, &w.rtVersionText, &w.userStandText})
        text->set({});
    w.staticAverageFit.store(-1.0f);
    w.liveAverageFit.store(-1.0f);
    for (std::atomic<std::uint64_t>* count : {&w.liveCount, &w.parkedLiveCount, &w.parkedStaticCount, &w.standCount})
        count->store(0);
    w.qnhDisplay.store(0);
    w.maxParkCount.store(0);
    w.maxParkPercent.store(0);
    w.updateCount.store(0);
    w.hFlag.store(false);
    w.rtPendingFlag.store(true);
    w.rtReady.store(false);
    w.simConnected.store(false);
    w.simRunningDisplay.store(false);
    w.userModelFlag.store(true);
    w.staticRenewalFlag.store(false);
    w.trafficIndicator.store(3);
    w.qnhIndicator.store(3);
    lf_requestRedraw();
}

void gf_copySimLinkStatus()
{
    const SimLinkStatus status = gf_simLinkStatus();
    MainWindow& w = g_mainWindow;
    w.simConnected.store(status.simConnected);
    w.simRunningDisplay.store(status.simRunningDisplay);
    w.userModelFlag.store(status.userModelFlag);
    w.simNameText.set(status.simNameText);
    w.userAcTitleText.set(status.userAcTitleText);
    w.userStandText.set(status.userStandText);
    gf_invalidateStatusArea();
}

void gf_copyTrafficStatus()
{
    const TrafficStatus status = gf_trafficStatus();
    MainWindow& w = g_mainWindow;
    w.trafficIndicator.store(static_cast<std::uint32_t>(status.trafficIndicator));
    w.qnhIndicator.store(static_cast<std::uint32_t>(status.qnhIndicator));
    w.qnhDisplay.store(status.qnhDisplay);
    w.rtReady.store(status.rtReady);
    w.rtVersionText.set(status.rtVersionText);
    gf_invalidateStatusArea();
}

void gf_followSubsystemStatus(bool follow)
{
    // With follow false, both callbacks are emptied, so the subsystems stop writing into the
    // window state.
    gf_setSimLinkRepaint(follow ? std::function<void()>(gf_copySimLinkStatus) : nullptr);
    gf_setTrafficStatusSink(follow ? std::function<void()>(gf_copyTrafficStatus) : nullptr);
    // Copied at once, so the window shows the current status without waiting for the next change.
    if (follow) {
        gf_copySimLinkStatus();
        gf_copyTrafficStatus();
    }
}

void gf_readWindowPosition()
{
    pugi::xml_document document;
    if (!gf_loadParametersDocument(document))
        return;
    for (IntParameter* parameter : {&MAIN_WINDOW_X, &MAIN_WINDOW_Y}) {
        gf_readIntParameter(*parameter, document, false);
        // A stored position at a parameter limit falls back to the default.
        lf_resetAtLimit(*parameter, parameter->defaultValue);
    }
}

void gf_storeWindowPosition(int left, int top)
{
    const std::int32_t previousX = MAIN_WINDOW_X.value.load();
    const std::int32_t previousY = MAIN_WINDOW_Y.value.load();
    MAIN_WINDOW_X.setValue(left);
    gf_saveIntParameter(MAIN_WINDOW_X);
    MAIN_WINDOW_Y.setValue(top);
    gf_saveIntParameter(MAIN_WINDOW_Y);
    // A new position that landed on a limit is put back to the one before and saved again.
    gf_saveWindowPosition(previousX, previousY);
}

void gf_saveWindowPosition(std::int32_t previousX, std::int32_t previousY)
{
    lf_resetAtLimit(MAIN_WINDOW_X, previousX);
    lf_resetAtLimit(MAIN_WINDOW_Y, previousY);
}
