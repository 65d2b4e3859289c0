#include "simlink/sim_commands.h"

#include "core/log.h"
#include "core/repeat_limiter.h"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_map>
#include <utility>

std::mutex simCommandMutex;
std::vector<SimCommand> simCommandQueue;

namespace {
// The room the queue keeps for the next pass; what a burst needed more goes with the taken commands.
constexpr std::size_t kKeptCapacity = 256;

// All under simCommandMutex.
// The objects whose creation was queued and whose removal not yet, each with whether the one
// answer of its static CG request is still to come.
std::unordered_map<std::uint32_t, bool> createdObjects;
std::uint64_t droppedCommands = 0;
RepeatLimiter queueFullLog{std::chrono::minutes(1)};

// Notes what the command tells of the program's objects; true when a record waits for it.
bool lf_awaited(const SimCommand& command)
{
    switch (command.type) {
    case SimCommandType::LiveCreated:
    case SimCommandType::StaticCreated:
        createdObjects.insert_or_assign(command.objectId, true);
        return true;
    case SimCommandType::CreateRefused:
    case SimCommandType::CreateLost:
        return true;
    case SimCommandType::StaticCg: {
        const auto created = createdObjects.find(command.objectId);
        return created != createdObjects.end() && std::exchange(created->second, false);
    }
    case SimCommandType::Removed:
        return createdObjects.erase(command.objectId) != 0;
    default:
        return false;
    }
}

void lf_logDropped(std::uint64_t sincePrevious)
{
    gf_logWarning(fmt::format("simulator command queue full ({} commands): {} commands dropped since the "
                              "previous report, {} in all",
                              kSimCommandLimit, sincePrevious, droppedCommands));
}

void lf_countDropped()
{
    ++droppedCommands;
    if (const std::optional<std::uint64_t> count = queueFullLog.occur())
        lf_logDropped(*count);
}

} // namespace

void gf_pushSimCommand(const SimCommand& command)
{
    std::lock_guard lock(simCommandMutex);
    if (!lf_awaited(command) && simCommandQueue.size() >= kSimCommandLimit) {
        lf_countDropped();
        return;
    }
    simCommandQueue.push_back(command);
}

std::vector<SimCommand> gf_takeSimCommands()
{
    std::vector<SimCommand> taken;
    std::lock_guard lock(simCommandMutex);
    taken.swap(simCommandQueue);
    simCommandQueue.reserve(std::min(taken.capacity(), kKeptCapacity));
    return taken;
}

void gf_clearSimCommands()
{
    std::lock_guard lock(simCommandMutex);
    simCommandQueue.clear();
    createdObjects.clear();
}

std::uint64_t gf_droppedSimCommands()
{
    std::lock_guard lock(simCommandMutex);
    return droppedCommands;
}

void gf_reportHeldBackSimCommandDrops()
{
    std::lock_guard lock(simCommandMutex);
    if (const std::uint64_t count = queueFullLog.takeHeldBack(); count > 0)
        lf_logDropped(count);
}
