#include "kinglet/emulator/activity/activity_scheduler.h"

#include "kinglet/emulator/core/heap_blocks.h"
#include "kinglet/emulator/kernel/kernel_layout.h"
#include "kinglet/protocol/text.h"

namespace kinglet::emulator {

namespace kl = kernel_layout;

namespace {

constexpr uint32_t kFreeBlock = 2;

std::vector<ActivityRandom> Streams(uint64_t seed, uint64_t kind, size_t count) {
    std::vector<ActivityRandom> streams;
    for (size_t i = 0; i < count; ++i)
        streams.emplace_back(seed, kind * 0x10000 + i);
    return streams;
}

} // namespace

ProgramControl DirectProgramControl(DeviceServices& services) {
    ProgramControl control;
    control.start = [&services](const std::u16string& path) -> uint32_t {
        try {
            return services.device().kernel().processId(services.startRomProgram(path));
        } catch (const ProfileError& error) {
            services.log().record("activity", error.what());
            return 0;
        }
    };
    control.end = [&services](uint32_t processId) {
        Kernel& kernel = services.device().kernel();
        kernel.removeProcess(kernel.processById(processId));
        services.windows().destroyWindowsOfProcess(processId);
    };
    return control;
}

ActivityScheduler::ActivityScheduler(DeviceServices& services, const ActivityDecl& activity,
                                     ProgramControl programs)
    : m_services(services), m_kernel(services.device().kernel()), m_activity(activity),
      m_programs(std::move(programs)),
      m_programRandom(Streams(activity.seed, 1, activity.programs.size())),
      m_heapRandom(Streams(activity.seed, 2, activity.heaps.size())),
      m_handleRandom(Streams(activity.seed, 3, activity.handles.size())),
      m_windowRandom(Streams(activity.seed, 4, activity.windows.size())),
      m_threadRandom(Streams(activity.seed, 5, activity.threads.size())),
      m_patternHeaps(activity.heaps.size()) {
    const auto& a = m_activity;
    for (size_t i = 0; i < a.programs.size(); ++i)
        Start(0, a.programs[i].schedule, m_programRandom[i],
              [this, i](uint64_t at) { StartProgram(i, at); });
    for (size_t i = 0; i < a.heaps.size(); ++i)
        Start(0, a.heaps[i].schedule, m_heapRandom[i],
              [this, i](uint64_t at) { AllocateBlocks(i, at); });
    for (size_t i = 0; i < a.handles.size(); ++i)
        Start(0, a.handles[i].schedule, m_handleRandom[i],
              [this, i](uint64_t at) { OpenHandle(i, at); });
    for (size_t i = 0; i < a.windows.size(); ++i)
        Start(0, a.windows[i].schedule, m_windowRandom[i],
              [this, i](uint64_t at) { ShowWindow(i, at); });
    // A thread enters its first phase at boot.
    for (size_t i = 0; i < a.threads.size(); ++i)
        At(0, [this, i](uint64_t at) { EnterPhase(i, 0, at); });
}

void ActivityScheduler::At(uint64_t atMs, std::function<void(uint64_t)> apply) {
    m_events.push(Event{atMs, m_nextOrder++, std::move(apply)});
}

void ActivityScheduler::Start(uint64_t firstMs, const ActivitySchedule& schedule,
                              ActivityRandom& random, std::function<void(uint64_t)> occur) {
    Recur(schedule, random, std::move(occur), firstMs + random.Draw(schedule.firstMs));
}

void ActivityScheduler::Recur(const ActivitySchedule& schedule, ActivityRandom& random,
                              std::function<void(uint64_t)> occur, uint64_t atMs) {
    At(atMs, [this, &schedule, &random, occur](uint64_t at) {
        occur(at);
        Recur(schedule, random, occur, at + random.Draw(schedule.everyMs));
    });
}

void ActivityScheduler::EndLater(uint64_t atMs, const ActivitySchedule& schedule,
                                 ActivityRandom& random, std::function<void()> end) {
    const uint64_t endMs = atMs + random.Draw(schedule.lastsMs);
    if (!random.OneIn(schedule.leakOneIn))
        At(endMs, [end](uint64_t) { end(); });
}

void ActivityScheduler::AdvanceTo(uint64_t deviceTimeMs) {
    while (!m_events.empty() && m_events.top().atMs <= deviceTimeMs) {
        Event event = m_events.top();
        m_events.pop();
        event.apply(event.atMs);
    }
}

uint64_t ActivityScheduler::NextEventMs() const {
    return m_events.empty() ? kNoActivityEvent : m_events.top().atMs;
}

uint32_t ActivityScheduler::RunningProcess(const std::u16string& name) {
    return m_services.device().processByName(name);
}

bool ActivityScheduler::StillRuns(uint32_t process, uint32_t processId) {
    return process && m_kernel.processById(processId) == process;
}

void ActivityScheduler::StartProgram(size_t index, uint64_t atMs) {
    const ProgramActivity& program = m_activity.programs[index];
    const uint32_t processId = m_programs.start(program.path);
    if (!processId)
        return;
    const uint32_t process = m_kernel.processById(processId);
    EndLater(atMs, program.schedule, m_programRandom[index], [this, process, processId] {
        if (StillRuns(process, processId))
            m_programs.end(processId);
    });
}

// The pattern's own heap in the process: one free block of the room asked for.
uint32_t ActivityScheduler::PatternHeap(size_t index, uint32_t process) {
    const uint32_t processId = m_kernel.processId(process);
    auto& heaps = m_patternHeaps[index];
    if (auto known = heaps.find(processId); known != heaps.end())
        return known->second;
    const Kernel::HeapBlock room{m_activity.heaps[index].roomBytes, kFreeBlock, 0};
    const uint32_t heap = m_kernel.createHeap(process, false, {&room, 1});
    heaps[processId] = heap;
    return heap;
}

void ActivityScheduler::AllocateBlocks(size_t index, uint64_t atMs) {
    const HeapActivity& pattern = m_activity.heaps[index];
    ActivityRandom& random = m_heapRandom[index];
    std::lock_guard lock(m_kernel.mutex());
    const uint32_t blocks = random.Draw(pattern.blocks);
    const uint32_t process = RunningProcess(pattern.process);
    const uint32_t heap = process ? PatternHeap(index, process) : 0;
    for (uint32_t n = 0; n < blocks; ++n) {
        const uint32_t size = random.Draw(pattern.sizeBytes);
        const uint32_t data = heap ? device::allocateHeapBlock(m_kernel, heap, size) : 0;
        const uint32_t processId = process ? m_kernel.processId(process) : 0;
        EndLater(atMs, pattern.schedule, random, [this, process, processId, heap, data] {
            std::lock_guard held(m_kernel.mutex());
            if (data && StillRuns(process, processId) && device::isHeap(m_kernel, heap) &&
                device::freeHeapBlock(m_kernel, heap, data))
                device::compactHeap(m_kernel, heap);
        });
    }
}

void ActivityScheduler::OpenHandle(size_t index, uint64_t atMs) {
    const HandleActivity& pattern = m_activity.handles[index];
    std::lock_guard lock(m_kernel.mutex());
    const uint32_t process = RunningProcess(pattern.process);
    HandleDecl decl;
    decl.type = pattern.type;
    decl.name = pattern.name;
    const uint32_t handle = process ? m_services.device().OpenHandle(process, decl) : 0;
    const uint32_t processId = process ? m_kernel.processId(process) : 0;
    EndLater(atMs, pattern.schedule, m_handleRandom[index], [this, process, processId, handle] {
        std::lock_guard held(m_kernel.mutex());
        if (handle && StillRuns(process, processId))
            m_kernel.closeHandle(handle, process);
    });
}

void ActivityScheduler::ShowWindow(size_t index, uint64_t atMs) {
    const WindowActivity& pattern = m_activity.windows[index];
    uint32_t window = 0;
    if (const uint32_t process = RunningProcess(pattern.process)) {
        const auto threads = m_kernel.threadsOf(process);
        WindowSpec spec;
        spec.className = pattern.className;
        spec.text = pattern.text;
        spec.style = windowstyle::kVisible | windowstyle::kCaption;
        spec.rect = {pattern.rect[0], pattern.rect[1], pattern.rect[2], pattern.rect[3]};
        spec.processId = m_kernel.processId(process);
        spec.threadId =
            pattern.thread < threads.size() ? m_kernel.threadId(threads[pattern.thread]) : 0;
        window = m_services.windows().create(spec);
    }
    EndLater(atMs, pattern.schedule, m_windowRandom[index], [this, window] {
        if (window && m_services.windows().isWindow(window))
            m_services.windows().destroy(window);
    });
}

void ActivityScheduler::EnterPhase(size_t index, size_t phase, uint64_t atMs) {
    const ThreadActivity& pattern = m_activity.threads[index];
    const ThreadPhase& step = pattern.phases[phase];
    ActivityRandom& random = m_threadRandom[index];
    const uint16_t kernelLoad = static_cast<uint16_t>(random.Draw(step.kernelPermille));
    const uint16_t userLoad = static_cast<uint16_t>(random.Draw(step.userPermille));
    {
        std::lock_guard lock(m_kernel.mutex());
        const uint32_t process = RunningProcess(pattern.process);
        const auto threads = process ? m_kernel.threadsOf(process) : std::vector<uint32_t>{};
        if (pattern.thread < threads.size()) {
            const uint32_t thread = threads[pattern.thread];
            // The time so far accrues at the load of the phase that ends.
            m_kernel.accrueThreadTimes();
            m_kernel.setThreadLoad(thread, kernelLoad, userLoad);
            m_kernel.SetThreadState(thread,
                                    step.state == "running"    ? kl::kRunning
                                    : step.state == "runnable" ? kl::kRunnable
                                                               : kl::kBlocked,
                                    step.state == "blocked");
        }
    }
    const size_t next = (phase + 1) % pattern.phases.size();
    At(atMs + random.Draw(step.forMs),
       [this, index, next](uint64_t at) { EnterPhase(index, next, at); });
}

void AdvanceDeviceTime(ActivityScheduler* scheduler, Kernel& kernel, ScaledTimeSource& clock,
                       uint64_t deviceTimeMs) {
    auto moveTo = [&](uint64_t at) {
        const uint64_t now = kernel.DeviceTimeMs();
        if (at > now)
            clock.Advance(at - now);
    };
    while (scheduler && scheduler->NextEventMs() <= deviceTimeMs) {
        const uint64_t at = scheduler->NextEventMs();
        moveTo(at);
        scheduler->AdvanceTo(at);
    }
    moveTo(deviceTimeMs);
}

} // namespace kinglet::emulator
