#include "activity_reader.h"

#include "kinglet/protocol/text.h"

namespace kinglet::emulator {

namespace {

using profile_json::Field;

constexpr uint64_t kLongestMs = 7ull * 24 * 3600 * 1000; // a week of device time

// A number, or [low, high] with low <= high.
ActivityRange ParseRange(const Field& f, uint64_t low, uint64_t high) {
    if (!f.value().is_array())
        return {static_cast<uint32_t>(f.number(low, high)),
                static_cast<uint32_t>(f.number(low, high))};
    const auto bounds = f.items();
    if (bounds.size() != 2)
        f.fail("a number or [low, high]");
    const ActivityRange range{static_cast<uint32_t>(bounds[0].number(low, high)),
                              static_cast<uint32_t>(bounds[1].number(low, high))};
    if (range.low > range.high)
        f.fail("[low, high] with low at most high");
    return range;
}

ActivityRange RangeOr(const Field& f, const char* key, ActivityRange fallback, uint64_t low,
                      uint64_t high) {
    return f.has(key) ? ParseRange(f[key], low, high) : fallback;
}

ActivitySchedule ParseSchedule(const Field& f, bool lasts) {
    ActivitySchedule s;
    s.everyMs = ParseRange(f["every"], 10, kLongestMs);
    s.firstMs = RangeOr(f, "first", s.everyMs, 0, kLongestMs);
    if (lasts)
        s.lastsMs = ParseRange(f["lasts"], 1, kLongestMs);
    s.leakOneIn = f.numberOr<uint32_t>("leakOneIn", 0, 0, 1000000);
    return s;
}

class ActivityReader {
public:
    explicit ActivityReader(const Profile& profile) : m_profile(profile) {}

    // The declared process of that name (not the kernel); fails naming the field.
    const ProcessDecl& Process(const Field& f) const {
        const std::u16string wanted = protocol::FoldDeviceName(f.text());
        for (size_t i = 1; i < m_profile.processes.size(); ++i)
            if (protocol::FoldDeviceName(m_profile.processes[i].name) == wanted)
                return m_profile.processes[i];
        f.fail("the name of a process of this profile other than the kernel");
    }
    uint32_t ThreadOf(const Field& f, const ProcessDecl& process) const {
        uint32_t threads = 0;
        for (const ThreadDecl& t : process.threads)
            threads += t.count;
        return f.value().is_null() ? 0 : static_cast<uint32_t>(f.number(0, threads - 1));
    }

    ProgramActivity Program(const Field& f) const {
        f.requireObject({"path", "first", "every", "lasts"});
        ProgramActivity p;
        p.path = protocol::Utf8ToUtf16(f["path"].nonEmptyString());
        const std::u16string wanted = protocol::FoldDeviceName(p.path);
        bool known = false;
        for (size_t i = 1; i < m_profile.processes.size(); ++i)
            known |= protocol::FoldDeviceName(m_profile.processes[i].path) == wanted;
        if (!known)
            f["path"].fail("the path of a program of this profile other than the kernel");
        p.schedule = ParseSchedule(f, true);
        return p;
    }

    HeapActivity Heap(const Field& f) const {
        f.requireObject(
            {"process", "room", "blocks", "size", "first", "every", "lasts", "leakOneIn"});
        HeapActivity h;
        h.process = Process(f["process"]).name;
        h.roomBytes = f.numberOr<uint32_t>("room", 0x10000, 0x1000, 0x00400000);
        h.blocks = RangeOr(f, "blocks", {1, 1}, 1, 256);
        h.sizeBytes = RangeOr(f, "size", {16, 16}, 1, h.roomBytes / 4);
        h.schedule = ParseSchedule(f, true);
        return h;
    }

    HandleActivity Handle(const Field& f) const {
        f.requireObject({"process", "type", "name", "first", "every", "lasts", "leakOneIn"});
        HandleActivity h;
        h.process = Process(f["process"]).name;
        if (f.has("type"))
            h.type = f["type"].oneOf({"event", "mutex", "semaphore"});
        h.name = f.textOr("name", u"");
        h.schedule = ParseSchedule(f, true);
        return h;
    }

    WindowActivity Window(const Field& f) const {
        f.requireObject({"process", "thread", "class", "text", "rect", "first", "every", "lasts"});
        WindowActivity w;
        const ProcessDecl& process = Process(f["process"]);
        w.process = process.name;
        w.thread = ThreadOf(f["thread"], process);
        w.className = protocol::Utf8ToUtf16(f["class"].nonEmptyString());
        w.text = f.textOr("text", u"");
        if (f.has("rect")) {
            const auto corners = f["rect"].items();
            if (corners.size() != 4)
                f["rect"].fail("[left, top, right, bottom]");
            for (size_t i = 0; i < 4; ++i)
                w.rect[i] = static_cast<int32_t>(corners[i].number(0, 4096));
            if (w.rect[2] <= w.rect[0] || w.rect[3] <= w.rect[1])
                f["rect"].fail("a rectangle whose right and bottom lie past its left and top");
        }
        w.schedule = ParseSchedule(f, true);
        return w;
    }

    ThreadActivity Thread(const Field& f) const {
        f.requireObject({"process", "thread", "phases"});
        ThreadActivity t;
        const ProcessDecl& process = Process(f["process"]);
        t.process = process.name;
        t.thread = ThreadOf(f["thread"], process);
        for (const Field& p : f["phases"].items()) {
            p.requireObject({"for", "state", "load"});
            ThreadPhase phase;
            phase.forMs = ParseRange(p["for"], 10, kLongestMs);
            if (p.has("state"))
                phase.state = p["state"].oneOf({"running", "runnable", "blocked"});
            if (p.has("load")) {
                const Field load = p["load"];
                load.requireObject({"kernel", "user"});
                phase.kernelPermille = RangeOr(load, "kernel", {}, 0, 1000);
                phase.userPermille = RangeOr(load, "user", {}, 0, 1000);
                if (phase.kernelPermille.high + phase.userPermille.high > 1000)
                    load.fail("kernel + user of at most 1000 (per mille)");
            }
            t.phases.push_back(phase);
        }
        if (t.phases.empty())
            f["phases"].fail("at least one phase");
        return t;
    }

private:
    const Profile& m_profile;
};

template <class T, class Read>
void ReadList(const Field& f, const char* key, std::vector<T>& out, Read read) {
    if (f.has(key))
        for (const Field& item : f[key].items())
            out.push_back(read(item));
}

} // namespace

ActivityDecl ParseActivity(const Field& f, const Profile& profile) {
    f.requireObject({"seed", "programs", "heaps", "handles", "windows", "threads"});
    const ActivityReader reader(profile);
    ActivityDecl a;
    a.seed = f.numberOr<uint64_t>("seed", 1, 0, UINT64_MAX);
    ReadList(f, "programs", a.programs, [&](const Field& i) { return reader.Program(i); });
    ReadList(f, "heaps", a.heaps, [&](const Field& i) { return reader.Heap(i); });
    ReadList(f, "handles", a.handles, [&](const Field& i) { return reader.Handle(i); });
    ReadList(f, "windows", a.windows, [&](const Field& i) { return reader.Window(i); });
    ReadList(f, "threads", a.threads, [&](const Field& i) { return reader.Thread(i); });
    return a;
}

} // namespace kinglet::emulator
