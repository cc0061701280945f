// Scripted stand-ins for the Platform Manager objects: a stream that records
// what is sent and answers from a script, and a device with its catalogue,
// connection and chooser, all recording what the link asks of them.
#pragma once

#include "kinglet/link/device_link.h"
#include "kinglet/link/message_port.h"
#include "kinglet/link/platform_manager_factory.h"
#include "kinglet/platman/interfaces.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kinglet::link::testing {

using Bytes = std::vector<std::byte>;
using platman::Ref;
using platman::Status;

// Sends are recorded; receives are served from `replies` in order. A receive
// that asks for more than is left fails, as a broken stream does.
class ScriptedStream final : public platman::RefCounted<platman::IStream> {
public:
    // Bytes of successive sends are joined with no boundary kept, so a test compares the whole run
    // or its tail. A failed send adds nothing.
    Bytes sent;
    Bytes replies;
    // Receive advances this by no more than it has checked is left, so replies.size() -
    // replyPosition cannot wrap below zero there.
    size_t replyPosition = 0;
    // Counts down with each successful send: with 2, two sends pass, the value reaches 0, and
    // later sends are refused until a test changes it.
    int sendsBeforeFailure = -1; // -1: never fail
    bool shortReceives = false;  // report one byte fewer, with success
    bool shortSends = false;
    bool closed = false;
    uint32_t receiveTimeout = 0; // what the link set
    bool stalls = false;         // past the replies: the wait runs out
    // Optional flag, set by the destructor, through which a test learns that the last reference
    // has gone. It must outlive the stream.
    bool* destroyed = nullptr;

    Status Send(uint32_t byteCount, const void* buffer, uint32_t* bytesSent) override {
        if (sendsBeforeFailure == 0 || closed)
            return platman::kConnectionAborted;
        if (sendsBeforeFailure > 0)
            --sendsBeforeFailure;
        const auto* bytes = static_cast<const std::byte*>(buffer);
        // A short send drops the last byte: of 8 bytes, 7 are recorded and 7 reported, still with
        // success. An empty send stays at 0 instead of wrapping.
        const uint32_t taken = shortSends && byteCount > 0 ? byteCount - 1 : byteCount;
        sent.insert(sent.end(), bytes, bytes + taken);
        *bytesSent = taken;
        return platman::kOk;
    }
    Status PrepareReceive(uint32_t* byteCount) override {
        return (closed || !byteCount) ? platman::kConnectionAborted : platman::kOk;
    }
    Status Receive(uint32_t byteCount, void* buffer, uint32_t* bytesReceived) override {
        // The stall test comes first but excludes a closed stream, so closing wins over a timeout.
        // A request that the remaining replies can satisfy is served even when stalls is set.
        if (!closed && stalls && replies.size() - replyPosition < byteCount)
            return platman::kTimeout;
        if (closed || replies.size() - replyPosition < byteCount)
            return platman::kConnectionAborted;
        // The full byteCount had to be available even for a short receive. Asked for 8 with 8
        // left, it copies 7 and moves the position by 7, so the eighth byte is still there for the
        // next call.
        uint32_t given = shortReceives && byteCount > 0 ? byteCount - 1 : byteCount;
        std::memcpy(buffer, replies.data() + replyPosition, given);
        replyPosition += given;
        *bytesReceived = given;
        return platman::kOk;
    }
    Status SetReceiveTimeout(uint32_t milliseconds) override {
        // Kept for tests to inspect; no waiting happens here, and a timeout comes from the stalls
        // flag alone.
        receiveTimeout = milliseconds;
        return platman::kOk;
    }
    Status Close() override {
        closed = true;
        return platman::kOk;
    }

protected:
    ~ScriptedStream() override {
        if (destroyed)
            *destroyed = true;
    }
};

// Counts the live objects of one kind, so tests can see what was released.
struct LiveCount {
    int count = 0;
};

// Ties a LiveCount to an object's lifetime: the constructor adds one, the destructor takes one
// away. A null pointer turns counting off. The count is held by address, so it must outlive the
// object. The protected destructor leaves deletion to the reference count.
template <class Interface> class Counted : public platman::RefCounted<Interface> {
public:
    explicit Counted(LiveCount* live) : m_live(live) {
        if (m_live)
            ++m_live->count;
    }

protected:
    ~Counted() override {
        if (m_live)
            --m_live->count;
    }

private:
    LiveCount* m_live;
};

// One catalogue entry as a test writes it; FakeFileEntry hands the four values back unchanged.
struct CatalogueFile {
    uint32_t architecture;
    uint32_t osMajor;
    uint32_t osMinor;
    std::string path;
};

// Everything one fake device and its Platform Manager know and record.
struct FakeWorld {
    // The catalogue: per platform, its files.
    std::vector<std::vector<CatalogueFile>> platforms;
    platman::ProcessorDescription processor{true, "ARM"};
    std::string deviceName = "Quillon";
    platman::DeviceInformation information{5, 2577, 4, 5, 0};
    // A path maps to false or is absent when the file does not exist. Looking a path up through
    // GetFileInformation adds it as false, so test the value and not the mere presence of a key.
    std::map<std::u16string, bool> deviceFiles; // device path -> exists

    bool failCreateManager = false;
    bool failCreateUI = false;
    bool cancelChoice = false;
    bool failConnect = false;
    bool failToolhelpCopy = false;
    // Compared with the whole device path, exactly as the link passes it, including case.
    std::u16string failCopyOf; // a device path whose copy fails
    bool failLaunch = false;
    bool failStream = false;

    struct Copy {
        std::string pcPath;
        std::u16string devicePath;
        uint32_t flags;
    };
    // Holds attempts in call order, failed ones included, because CopyFile records before it
    // decides the result. Launches and stream ids are recorded the same way.
    std::vector<Copy> copies;
    std::vector<std::u16string> launches;
    std::vector<platman::Guid> streamIds;
    int configureCalls = 0;
    // The world's own reference keeps the newest stream alive after the link lets go, so a test
    // can still read what was sent and whether it was closed. The next successful CreateStream
    // replaces it.
    Ref<ScriptedStream> lastStream;

    // Collections, file entries and streams are not counted here. platformObjects covers platforms
    // from the catalogue as well as those from the chooser.
    LiveCount managers, connections, uis, platformObjects, devices;
};

class FakeFileEntry final : public platman::RefCounted<platman::IFileEntry> {
public:
    explicit FakeFileEntry(CatalogueFile file) : m_file(std::move(file)) {}
    Status GetProcessorArchitecture(uint32_t* value) override {
        // The comma expression stores the value first and then yields 0 as the status; the other
        // one-line getters use the same form.
        return *value = m_file.architecture, 0;
    }
    Status GetOsMajor(uint32_t* value) override { return *value = m_file.osMajor, 0; }
    Status GetOsMinor(uint32_t* value) override { return *value = m_file.osMinor, 0; }
    Status GetPath(std::string* path) override { return *path = m_file.path, 0; }

private:
    CatalogueFile m_file;
};

class FakeFiles final : public platman::RefCounted<platman::IFileCollection> {
public:
    explicit FakeFiles(std::vector<CatalogueFile> files) : m_files(std::move(files)) {}
    Status GetCount(uint32_t* count) override { return *count = uint32_t(m_files.size()), 0; }
    // Indexes start at zero, so with two files index 2 is refused and the output pointer is left
    // untouched. Each successful call makes a new entry with its own copy of the data.
    Status GetItem(uint32_t index, platman::IFileEntry** entry) override {
        if (index >= m_files.size())
            return platman::kInvalidArgument;
        *entry = new FakeFileEntry(m_files[index]);
        return platman::kOk;
    }

private:
    std::vector<CatalogueFile> m_files;
};

class FakePlatform final : public Counted<platman::IPlatform> {
public:
    // The file list is a copy taken at creation, while the processor description is read from the
    // world at each call. A later change to the world therefore shows in the second but not in the
    // first.
    FakePlatform(FakeWorld& world, std::vector<CatalogueFile> files)
        : Counted(&world.platformObjects), m_world(world), m_files(std::move(files)) {}
    Status GetName(std::string* name) override { return *name = "Platform", 0; }
    Status GetProcessorDescription(platman::ProcessorDescription* description) override {
        *description = m_world.processor;
        return platman::kOk;
    }
    Status GetFiles(platman::IFileCollection** files) override {
        *files = new FakeFiles(m_files);
        return platman::kOk;
    }

private:
    FakeWorld& m_world;
    std::vector<CatalogueFile> m_files;
};

// Reads the world's catalogue live, so platforms added after this collection was made are counted
// and reachable too.
class FakePlatforms final : public platman::RefCounted<platman::IPlatformCollection> {
public:
    explicit FakePlatforms(FakeWorld& world) : m_world(world) {}
    Status GetCount(uint32_t* count) override {
        return *count = uint32_t(m_world.platforms.size()), 0;
    }
    Status GetItem(uint32_t index, platman::IPlatform** platform) override {
        if (index >= m_world.platforms.size())
            return platman::kInvalidArgument;
        *platform = new FakePlatform(m_world, m_world.platforms[index]);
        return platman::kOk;
    }

private:
    FakeWorld& m_world;
};

class FakeManager final : public Counted<platman::IPlatformManager> {
public:
    explicit FakeManager(FakeWorld& world) : Counted(&world.managers), m_world(world) {}
    Status GetPlatforms(platman::IPlatformCollection** platforms) override {
        *platforms = new FakePlatforms(m_world);
        return platman::kOk;
    }

private:
    FakeWorld& m_world;
};

class FakeDevice final : public Counted<platman::IDevice> {
public:
    explicit FakeDevice(FakeWorld& world) : Counted(&world.devices), m_world(world) {}
    Status GetName(std::string* name) override { return *name = m_world.deviceName, 0; }

private:
    FakeWorld& m_world;
};

class FakeConnection final : public Counted<platman::IConnection> {
public:
    explicit FakeConnection(FakeWorld& world) : Counted(&world.connections), m_world(world) {}
    Status GetDeviceInformation(platman::DeviceInformation* information) override {
        *information = m_world.information;
        return platman::kOk;
    }
    Status GetFileInformation(const std::u16string& path,
                              platman::DeviceFileInformation*) override {
        // Existence is the whole answer: the information argument is ignored, and a null pointer
        // is fine here.
        return m_world.deviceFiles[path] ? platman::kOk : platman::kFileNotFound;
    }
    Status CopyFile(const std::string& pcPath, const std::u16string& devicePath, uint32_t flags,
                    uint32_t) override {
        // Recorded before the failure switches are looked at, so a test can see that a copy was
        // tried even when it is made to fail.
        m_world.copies.push_back({pcPath, devicePath, flags});
        if (m_world.failToolhelpCopy && devicePath == u"\\windows\\toolhelp.dll")
            return platman::kFail;
        if (devicePath == m_world.failCopyOf)
            return platman::kFail;
        // Reached by successful copies alone; a failed one leaves the path's earlier state, and a
        // file that was absent still reads as not found.
        m_world.deviceFiles[devicePath] = true;
        return platman::kOk;
    }
    Status Launch(const std::u16string& devicePath) override {
        // Nothing checks that the path was copied before, so a test of launch order must compare
        // the recorded copies and launches itself.
        m_world.launches.push_back(devicePath);
        return m_world.failLaunch ? platman::kBadProgram : platman::kOk;
    }
    Status CreateStream(const platman::Guid& id, uint32_t, uint32_t,
                        platman::IStream** stream) override {
        m_world.streamIds.push_back(id);
        if (m_world.failStream)
            return platman::kTimeout;
        // Adopt takes over the reference the new object starts with, for the world. The line below
        // copies that Ref and detaches the copy, which gives the caller a second reference;
        // sharing one would let the caller's release destroy the stream under lastStream.
        m_world.lastStream = Ref<ScriptedStream>::Adopt(new ScriptedStream);
        *stream = Ref<ScriptedStream>(m_world.lastStream).Detach();
        return platman::kOk;
    }

private:
    FakeWorld& m_world;
};

class FakeUI final : public Counted<platman::IPlatformManagerUI> {
public:
    explicit FakeUI(FakeWorld& world) : Counted(&world.uis), m_world(world) {}
    Status Configure(platman::OwnerWindow) override {
        ++m_world.configureCalls;
        return platman::kOk;
    }
    Status ChooseDevice(platman::OwnerWindow, platman::IPlatformManager*,
                        platman::IPlatform** platform, platman::IDevice** device) override {
        // Cancelling is reported as a plain failure, and neither output pointer is written.
        if (m_world.cancelChoice)
            return platman::kFail;
        *platform = new FakePlatform(m_world, {});
        *device = new FakeDevice(m_world);
        return platman::kOk;
    }
    // The chosen device is not looked at: whichever one is passed, the connection speaks for the
    // single device of the world.
    Status Connect(platman::OwnerWindow, platman::IDevice*,
                   platman::IConnection** connection) override {
        if (m_world.failConnect)
            return platman::kUnreachable;
        *connection = new FakeConnection(m_world);
        return platman::kOk;
    }

private:
    FakeWorld& m_world;
};

// Entry point of the fakes: the link gets its manager and chooser here, and everything made from
// them refers to the same FakeWorld. That world must outlive the factory and every object it leads
// to.
class FakeFactory final : public PlatformManagerFactory {
public:
    explicit FakeFactory(FakeWorld& world) : m_world(world) {}
    Status CreatePlatformManager(platman::IPlatformManager** manager) override {
        if (m_world.failCreateManager)
            return platman::kFail;
        *manager = new FakeManager(m_world);
        return platman::kOk;
    }
    Status CreatePlatformManagerUI(platman::IPlatformManagerUI** ui) override {
        if (m_world.failCreateUI)
            return platman::kFail;
        *ui = new FakeUI(m_world);
        return platman::kOk;
    }

private:
    FakeWorld& m_world;
};

struct ShownMessage {
    std::string caption;
    std::string text;
    MessageIcon icon;
    // Memberwise equality lets a test compare a whole message, or the whole list of them, in one
    // expectation.
    friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

// Returns at once instead of waiting for a user, and keeps the messages in the order shown. The
// owner window is dropped.
class RecordingMessages final : public MessagePort {
public:
    std::vector<ShownMessage> shown;
    void ShowMessage(platman::OwnerWindow, const std::string& caption, const std::string& text,
                     MessageIcon icon) override {
        shown.push_back({caption, text, icon});
    }
};

} // namespace kinglet::link::testing
