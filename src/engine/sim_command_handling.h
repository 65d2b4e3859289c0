#pragma once
// What the work thread does with the simulator connection's reports on AI objects: created
// objects are bound to their records and configured 200 passes later, removed objects take
// their records with them (or send a respawning aircraft back to be created again), ground and
// CG data reach the records, blocked aircraft go, refused creations are recorded, and live
// aircraft whose creation was lost wait before they are made again. Work thread only;
// gf_SimCommands (update_pass.h) drains the queue once per pass.

#include "simlink/sim_commands.h"

#include <vector>

// Created objects waiting for their configuration, copied whole from their command. The
// command's reserved field counts the passes since the binding (0..200); kActivationDone marks
// an entry that is finished.
extern std::vector<SimCommand> activationList;
inline constexpr std::uint32_t kActivationDone = 0xFFFFFFFFu;

// One command by its type; types it does not know are ignored.
void lf_processSimCommand(const SimCommand& command);
// True while the live aircraft waits after a lost creation: for 30 s after its object was removed
// before it was bound, or refused for the simulator's object limit, no record is made for it,
// so that other aircraft are created meanwhile instead of this one again and again.
bool gf_creationPaused(std::uint32_t hexId);
// One pass of an activation entry: the lights are toggled at passes 50 and 100 (live aircraft),
// and at the first pass after 200 that finds the aircraft it is configured and the entry done.
void gf_allLightsToggle(SimCommand& entry);
// The restart reset.
void gf_clearActivationList();
void gf_clearCreationPauses();
