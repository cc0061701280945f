// Reading device.json into a Profile, refusing anything that does not fit
// with a message that names the field, its value and what was expected.
#include "activity_reader.h"
#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/protocol/text.h"
#include "profile_field.h"
#include "profile_strings.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>

namespace kinglet::emulator {

namespace {

using nlohmann::json;
using profile_json::Field;

uint32_t parseProtection(const Field& f) {
    // The values match the Windows page protection constants. The names must stay in step with the
    // list in the failure text below, which is written out by hand.
    static const std::pair<const char*, uint32_t> names[] = {
        {"noaccess", 0x01}, {"readonly", 0x02},     {"readwrite", 0x04},        {"writecopy", 0x08},
        {"execute", 0x10},  {"execute-read", 0x20}, {"execute-readwrite", 0x40}};
    // A value that is not a string skips the search and gets the same message as an unknown name.
    if (f.value().is_string())
        for (const auto& [name, value] : names)
            if (f.value().get<std::string>() == name)
                return value;
    f.fail("a protection: noaccess, readonly, readwrite, writecopy, execute, execute-read or "
           "execute-readwrite");
}

uint32_t parseBlockFlags(const Field& f) {
    uint32_t flags = 0;
    for (const Field& item : f.items()) {
        const std::string name = item.oneOf({"fixed", "free", "moveable", "bigblock"});
        // Flags combine by OR, so "fixed" with "bigblock" gives 1 | 16 = 17, and repeating a name
        // changes nothing. The last branch stands for "bigblock" alone, so a name added to the
        // list needs its own branch.
        flags |= name == "fixed" ? 1 : name == "free" ? 2 : name == "moveable" ? 4 : 16;
    }
    // An empty array leaves 0. A block that wants the default flags has to omit the key, as
    // parseHeap calls this only when it is present.
    if (flags == 0)
        f.fail("at least one flag");
    return flags;
}

ZonesDecl parseZones(const Field& f) {
    f.requireObject({"name", "zones", "mask"});
    ZonesDecl zones;
    zones.name = f["name"].text();
    if (zones.name.size() > 31)
        f["name"].fail("at most 31 characters");
    const auto names = f["zones"].items();
    // Checked before the loop, because the index i is used directly to write into zoneNames.
    if (names.size() > 16)
        f["zones"].fail("at most 16 zone names");
    for (size_t i = 0; i < names.size(); ++i) {
        zones.zoneNames[i] = names[i].text();
        // The length is that of the UTF-16 text, so a character outside the basic plane counts as
        // two.
        if (zones.zoneNames[i].size() > 31)
            names[i].fail("at most 31 characters");
    }
    zones.mask = f.numberOr<uint32_t>("mask", 0, 0, 0xFFFFFFFF);
    return zones;
}

ModuleDecl parseModule(const Field& f) {
    f.requireObject({"name", "image", "path", "base", "zones"});
    ModuleDecl m;
    m.name = protocol::Utf8ToUtf16(f["name"].nonEmptyString());
    // The image falls back to the module's own name, and the path below to that name under
    // \windows\, so a minimal module needs only "name".
    m.image = f.has("image") ? f["image"].nonEmptyString() : protocol::Utf16ToUtf8(m.name);
    m.path = f.textOr("path", u"\\windows\\" + m.name);
    if (f.has("base")) {
        const auto base = static_cast<uint32_t>(f["base"].number(0x00010000, 0x7FFF0000));
        // The range alone would let 0x00012000 through; its low 16 bits are not zero, so it fails
        // here.
        if (base & 0xFFFF)
            f["base"].fail("a multiple of 0x10000");
        m.base = base;
    }
    if (f.has("zones"))
        m.zones = parseZones(f["zones"]);
    return m;
}

ThreadDecl parseThread(const Field& f) {
    f.requireObject({"start", "priority", "state", "suspendCount", "kernelMode", "lastError",
                     "stackSize", "load", "kernelTimeMs", "userTimeMs", "count"});
    ThreadDecl t;
    if (f.has("start"))
        t.start = f["start"].nonEmptyString();
    t.priority = f.numberOr<uint8_t>("priority", 251, 0, 255);
    if (f.has("state"))
        t.state = f["state"].oneOf({"running", "runnable", "blocked", "suspended"});
    // The default depends on the state, so the state must be read first: a suspended thread starts
    // at 1, the others at 0.
    t.suspendCount = f.numberOr<uint8_t>("suspendCount", t.state == "suspended" ? 1 : 0, 0, 127);
    // Reached only when a suspended thread gives an explicit 0, which would contradict its state.
    if (t.state == "suspended" && t.suspendCount == 0)
        f["suspendCount"].fail("at least 1 for a suspended thread");
    t.kernelMode = f.boolOr("kernelMode", false);
    t.lastError = f.numberOr<uint32_t>("lastError", 0, 0, 0xFFFFFFFF);
    t.stackSize = f.numberOr<uint32_t>("stackSize", 0x10000, 0x4000, 0x100000);
    // The range admits sizes such as 0x4800, which is not a whole number of 4096-byte pages.
    if (t.stackSize & 0xFFF)
        f["stackSize"].fail("a multiple of 4096");
    if (f.has("load")) {
        const Field load = f["load"];
        load.requireObject({"kernel", "user"});
        t.kernelLoadPermille = load.numberOr<uint16_t>("kernel", 0, 0, 1000);
        t.userLoadPermille = load.numberOr<uint16_t>("user", 0, 0, 1000);
        // Both shares are fractions of the same time. Kernel 600 with user 500 passes the single
        // limits but adds up to 1100 and is refused. The sum is done in int, so it cannot wrap at
        // 16 bits.
        if (t.kernelLoadPermille + t.userLoadPermille > 1000)
            load.fail("kernel + user of at most 1000 (per mille)");
    }
    t.kernelTimeMs = f.numberOr<uint32_t>("kernelTimeMs", 0, 0, 0xFFFFFFFF);
    t.userTimeMs = f.numberOr<uint32_t>("userTimeMs", 0, 0, 0xFFFFFFFF);
    t.count = f.numberOr<uint32_t>("count", 1, 1, 4096);
    return t;
}

HeapDecl parseHeap(const Field& f) {
    f.requireObject({"default", "blocks"});
    HeapDecl h;
    h.isDefault = f.boolOr("default", false);
    // A heap without "blocks" is valid and keeps an empty list.
    if (f.has("blocks")) {
        for (const Field& b : f["blocks"].items()) {
            b.requireObject({"size", "flags", "lockCount", "count"});
            HeapBlockDecl block;
            block.size = b.numberOr<uint32_t>("size", 16, 0, 0x100000);
            // Without the key, the flags keep the default set by HeapBlockDecl.
            if (b.has("flags"))
                block.flags = parseBlockFlags(b["flags"]);
            block.lockCount = b.numberOr<uint32_t>("lockCount", 0, 0, 255);
            block.count = b.numberOr<uint32_t>("count", 1, 1, 1000000);
            h.blocks.push_back(block);
        }
    }
    return h;
}

AllocationDecl parseAllocation(const Field& f) {
    f.requireObject({"kind", "size", "committed", "protect", "pieces", "count"});
    AllocationDecl a;
    if (f.has("kind"))
        a.kind = f["kind"].oneOf({"private", "reserved"});
    a.size = f.numberOr<uint32_t>("size", 0x10000, 0x1000, 0x01000000);
    // Kind and size must be known by now: a private allocation is fully committed by default, any
    // other not at all, and size is the upper limit.
    a.committed = f.numberOr<uint32_t>("committed", a.kind == "private" ? a.size : 0, 0, a.size);
    if (a.kind == "reserved" && a.committed)
        f["committed"].fail("0 for a reserved allocation");
    if (f.has("protect"))
        a.protect = parseProtection(f["protect"]);
    a.pieces = f.numberOr<uint32_t>("pieces", 1, 1, 256);
    // Each piece must get the same number of whole pages. 0x10000 bytes in 4 pieces gives 0x4000
    // each; 3 pieces would leave 0x1000 over and is refused. With one piece this still requires
    // whole pages, and 0 committed bytes always pass.
    if (a.committed % (a.pieces * 0x1000u) != 0)
        f["pieces"].fail("a count that splits the committed bytes into whole pages");
    a.count = f.numberOr<uint32_t>("count", 1, 1, 1000000);
    return a;
}

HandleDecl parseHandle(const Field& f) {
    f.requireObject({"type", "name", "manualReset", "signalled", "owned", "count", "maximum",
                     "size", "tag", "protocol", "prefix", "index", "library", "path", "objectId",
                     "target", "repeat"});
    HandleDecl h;
    // The type is read first because it decides the default count and which members below are
    // required.
    h.type = f["type"].oneOf({"event", "mutex", "semaphore", "mapping", "apiset", "socket",
                              "device", "file", "process"});
    h.name = f.textOr("name", u"");
    h.manualReset = f.boolOr("manualReset", false);
    h.signalled = f.boolOr("signalled", false);
    h.owned = f.boolOr("owned", false);
    h.count = f.numberOr<uint32_t>("count", h.type == "semaphore" ? 0 : 1, 0, 0x7FFFFFFF);
    // The maximum follows the count when left out, but is at least 1: a semaphore with count 5
    // gets maximum 5, and one with neither member gets 0 and 1. The check below can therefore fail
    // only on an explicit maximum.
    h.maximum = f.numberOr<uint32_t>("maximum", std::max<uint32_t>(h.count, 1), 1, 0x7FFFFFFF);
    if (h.count > h.maximum)
        f["count"].fail("at most the maximum " + std::to_string(h.maximum));
    h.size = f.numberOr<uint32_t>("size", 0x10000, 0x1000, 0x01000000);
    // Members that belong to one type are read only for that type. On another type, a "tag",
    // "prefix" or "target" is accepted as a known key and then ignored.
    if (h.type == "apiset") {
        h.tag = f["tag"].nonEmptyString();
        if (h.tag.size() != 4)
            f["tag"].fail("four characters");
    }
    if (f.has("protocol"))
        h.protocol = f["protocol"].oneOf({"tcp", "udp", "icmp", "igmp", "raw"});
    if (h.type == "device") {
        h.prefix = protocol::Utf8ToUtf16(f["prefix"].nonEmptyString());
        if (h.prefix.size() != 3)
            f["prefix"].fail("three characters");
        // Limited to a single digit, 0 to 9.
        h.index = f.numberOr<uint32_t>("index", 0, 0, 9);
        h.library = protocol::Utf8ToUtf16(f["library"].nonEmptyString());
    }
    if (h.type == "file") {
        h.path = protocol::Utf8ToUtf16(f["path"].nonEmptyString());
        h.objectId = f.numberOr<uint32_t>("objectId", 0, 0, 0xFFFFFFFF);
    }
    // Only the form is checked here; whether such a process exists is left to
    // checkCrossReferences, since the target may be listed later.
    if (h.type == "process")
        h.target = protocol::Utf8ToUtf16(f["target"].nonEmptyString());
    h.repeat = f.numberOr<uint32_t>("repeat", 1, 1, 100000);
    return h;
}

ProcessDecl parseProcess(const Field& f) {
    f.requireObject({"name", "image", "path", "commandLine", "trust", "debugActive", "modules",
                     "zones", "threads", "heaps", "allocations", "handles", "criticalSections"});
    ProcessDecl p;
    p.name = protocol::Utf8ToUtf16(f["name"].nonEmptyString());
    p.image = f.has("image") ? f["image"].nonEmptyString() : protocol::Utf16ToUtf8(p.name);
    p.path = f.textOr("path", u"\\windows\\" + p.name);
    if (f.has("commandLine"))
        for (const Field& piece : f["commandLine"].items())
            p.commandLine.push_back(protocol::Utf8ToUtf16(piece.nonEmptyString()));
    p.trust = f.numberOr<uint8_t>("trust", 2, 0, 2);
    p.debugActive = f.boolOr("debugActive", false);
    if (f.has("modules")) {
        for (const Field& m : f["modules"].items()) {
            // A module is either a plain name, which counts as one reference, or an object that
            // can give its own number. "coredll.dll" alone equals that name with "references" 1.
            if (m.value().is_string()) {
                p.modules.emplace_back(m.text(), 1);
                continue;
            }
            m.requireObject({"name", "references"});
            p.modules.emplace_back(protocol::Utf8ToUtf16(m["name"].nonEmptyString()),
                                   m.numberOr<uint16_t>("references", 1, 1, 0xFFFF));
        }
    }
    if (f.has("zones"))
        p.zones = parseZones(f["zones"]);
    // Without this test items() would refuse the missing list too, but would say only that an
    // array was expected. An empty array passes items() and is caught after the loop.
    if (!f.has("threads"))
        f["threads"].fail("an array with at least one thread");
    for (const Field& t : f["threads"].items())
        p.threads.push_back(parseThread(t));
    if (p.threads.empty())
        f["threads"].fail("at least one thread");
    if (f.has("heaps"))
        for (const Field& h : f["heaps"].items())
            p.heaps.push_back(parseHeap(h));
    if (f.has("allocations"))
        for (const Field& a : f["allocations"].items())
            p.allocations.push_back(parseAllocation(a));
    if (f.has("handles"))
        for (const Field& h : f["handles"].items())
            p.handles.push_back(parseHandle(h));
    p.criticalSections = f.numberOr<uint32_t>("criticalSections", 0, 0, 100000);
    return p;
}

// Checks what no single entry can decide alone. It relies on loadProfile adding modules and
// processes in document order, so that index i in the profile and index i in the JSON mean the
// same entry and errors name the right one.
void checkCrossReferences(const Profile& profile, const Field& root) {
    std::set<std::u16string> moduleNames;
    // Names are compared after folding with FoldDeviceName, here and in the lookups below; both
    // sides must be folded or equal names would not match. insert reports false for a name already
    // in the set.
    for (size_t i = 0; i < profile.modules.size(); ++i)
        if (!moduleNames.insert(protocol::FoldDeviceName(profile.modules[i].name)).second)
            root["modules"].items()[i]["name"].fail("a module name not listed before");
    std::set<std::u16string> processNames;
    const auto processFields = root["processes"].items();
    // Collected in a pass of its own, so that a handle may refer to its own process or to one
    // listed later. Repeated process names are allowed.
    for (size_t i = 0; i < profile.processes.size(); ++i)
        processNames.insert(protocol::FoldDeviceName(profile.processes[i].name));
    for (size_t i = 0; i < profile.processes.size(); ++i) {
        const ProcessDecl& p = profile.processes[i];
        for (size_t m = 0; m < p.modules.size(); ++m)
            if (!moduleNames.count(protocol::FoldDeviceName(p.modules[m].first)))
                processFields[i]["modules"].items()[m].fail(
                    "the name of a module in the top-level \"modules\" list");
        for (size_t h = 0; h < p.handles.size(); ++h)
            if (p.handles[h].type == "process" &&
                !processNames.count(protocol::FoldDeviceName(p.handles[h].target)))
                processFields[i]["handles"].items()[h]["target"].fail(
                    "the name of a process of this profile");
        // Entries are expanded by their count. One entry of 4000 and one of 97 are each within
        // limits, but make 4097 threads and are refused.
        uint32_t threads = 0;
        for (const ThreadDecl& t : p.threads)
            threads += t.count;
        if (threads > 4096)
            processFields[i]["threads"].fail("at most 4096 threads in all");
    }
}

} // namespace

Profile loadProfile(const std::filesystem::path& folder) {
    const auto file = folder / "device.json";
    std::ifstream in(file);
    if (!in)
        throw ProfileError("profile " + folder.string() + " has no readable device.json");
    json document;
    try {
        document = json::parse(in);
    } catch (const json::exception& e) { // a syntax error, or a number too large to hold
        throw ProfileError(file.string() + " is not valid JSON: " + e.what());
    }
    const Field root(document, "");
    root.requireObject({"name", "description", "processor", "os", "platform", "oemInfo", "screen",
                        "memory", "uptimeMs", "bootTime", "armCodeScenes", "modules", "processes",
                        "activity"});
    Profile profile;
    profile.folder = folder;
    profile.name = root["name"].nonEmptyString();
    profile.description = root.has("description") ? root["description"].string() : "";
    profile.processor = root["processor"].oneOf({"ARM", "x86"});
    const Field os = root["os"];
    os.requireObject({"major", "minor", "build"});
    profile.osMajor = static_cast<uint32_t>(os["major"].number(4, 5));
    profile.osMinor = static_cast<uint32_t>(os["minor"].number(0, 99));
    profile.osBuild = os.numberOr<uint32_t>("build", 0, 0, 0xFFFF);
    profile.platform = root.textOr("platform", u"");
    profile.oemInfo = root.textOr("oemInfo", u"");
    if (root.has("screen")) {
        const Field screen = root["screen"];
        screen.requireObject({"width", "height", "bitsPerPixel"});
        profile.screen.width = static_cast<uint32_t>(screen["width"].number(64, 4096));
        profile.screen.height = static_cast<uint32_t>(screen["height"].number(64, 4096));
        const uint64_t bpp = screen["bitsPerPixel"].number(1, 32);
        if (bpp != 8 && bpp != 16)
            screen["bitsPerPixel"].fail("8 or 16");
        profile.screen.bitsPerPixel = static_cast<uint32_t>(bpp);
    }
    if (root.has("memory")) {
        const Field memory = root["memory"];
        memory.requireObject({"ramMb", "physicalBase"});
        profile.ramMb = memory.numberOr<uint32_t>("ramMb", 64, 16, 1024);
        profile.physicalBase =
            memory.numberOr<uint32_t>("physicalBase", 0x30000000, 0x00100000, 0xC0000000);
        if (profile.physicalBase & 0xFFFFF)
            memory["physicalBase"].fail("a multiple of 1 MB");
        if (uint64_t{profile.physicalBase} + uint64_t{profile.ramMb} * 0x100000 > 0x100000000ull)
            memory["ramMb"].fail("RAM that ends below 4 GB");
    }
    profile.uptimeMs = root.numberOr<uint32_t>("uptimeMs", 0, 0, 0x7FFFFFFF);
    if (root.has("bootTime")) {
        profile.bootTime = root["bootTime"].string();
        if (!parseIsoTime(profile.bootTime))
            root["bootTime"].fail("a time like \"2026-05-01T08:30:00Z\"");
    }
    profile.armCodeScenes = root.boolOr("armCodeScenes", false);
    if (profile.armCodeScenes && (profile.processor != "ARM" || profile.osMajor != 4))
        root["armCodeScenes"].fail("false on a device that is not ARM with OS 4");
    if (root.has("modules"))
        for (const Field& m : root["modules"].items())
            profile.modules.push_back(parseModule(m));
    for (const Field& p : root["processes"].items())
        profile.processes.push_back(parseProcess(p));
    if (profile.processes.empty())
        root["processes"].fail("at least the kernel process");
    if (profile.processes.size() > 32)
        root["processes"].fail("at most 32 processes");
    checkCrossReferences(profile, root);
    if (root.has("activity")) {
        try {
            profile.activity = ParseActivity(root["activity"], profile);
        } catch (const ProfileError& error) {
            throw ProfileError("profile " + profile.name + ": " + error.what());
        }
    }
    return profile;
}

std::vector<std::string> listProfiles(const std::filesystem::path& profilesRoot) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a root folder that cannot be opened gives an empty list instead of an
    // exception. A folder counts as a profile once it has a device.json; the content is not read,
    // so loadProfile may still refuse it.
    for (const auto& entry : std::filesystem::directory_iterator(profilesRoot, ec))
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "device.json"))
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting keeps the result stable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kinglet::emulator
