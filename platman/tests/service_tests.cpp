// The connection service against a fake device, driven by the real desktop
// connection over loopback sockets.
#include "desktop/connection.h"
#include "fake_device.h"
#include "kinglet/platman/connection_service.h"
#include "kinglet/platman/device_transport.h"
#include "service/device_path.h"
#include "test_folder_name.h"
#include "wire/message.h"
#include "wire/token.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace kinglet::platman {
namespace {

using namespace std::chrono_literals;

// Runs the service inside the test process and talks to it as a desktop would. SetUp starts it
// with a fixed token and a log kept in memory, then takes the endpoint from the address the
// service reports. Connect opens an ordinary connection; RawSession gives a bare socket for
// traffic that such a connection would not send. Tests steer and inspect the far side through the
// FakeDevice or, for streams, through the KingletTransport functions called in the same process.
// The plain tests at the end check paths, tokens and identifiers without a service.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("platman-test-" + std::to_string(::getpid()) + "-" + testing::TestFolderName());
        std::filesystem::create_directories(folder);
        options.token = token;
        // Limits how long one end of a stream waits for the other. It must stay well above the 200
        // ms by which StreamPairingTest holds back the second end, and short enough for the waits
        // in StreamWithoutPartnerFailsInBoundedTime.
        options.pairingTimeout = 1500ms;
        options.log = [this](std::string_view text) {
            // The service may log from its own threads while a test reads the text.
            std::lock_guard lock(logMutex);
            log += std::string(text) + "\n";
        };
        ASSERT_EQ(service.Start(device, options), kOk);
        // The address is known only after Start, so a test that restarts the service has to parse
        // it again.
        ASSERT_TRUE(ParseEndpoint(service.address(), &endpoint));
    }
    void TearDown() override {
        // Has to happen before the fixture is destroyed: the log callback uses logMutex and log,
        // which are declared after service and are therefore destroyed before it.
        service.Stop();
        std::filesystem::remove_all(folder);
    }

    Ref<IConnection> Connect(const std::string& withToken) {
        Ref<IConnection> connection;
        EXPECT_EQ(Connection::Open(endpoint, withToken, connection.Put()), kOk);
        return connection;
    }
    std::string PcFile(const std::string& name, const std::string& content) {
        std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::string Log() {
        std::lock_guard lock(logMutex);
        // Returns a copy, taken under the lock, so that the caller can search it while more is
        // logged.
        return log;
    }
    // A raw, authenticated socket for sending malformed traffic.
    Socket RawSession() {
        Socket socket;
        // The hello with the token is already done, so the first bytes a test sends are read as a
        // request.
        EXPECT_EQ(OpenServiceSocket(endpoint, token, &socket), kOk);
        return socket;
    }

    const std::string token = "0123456789abcdef-token";
    ConnectionServiceOptions options;
    testing::FakeDevice device;
    ConnectionService service;
    Endpoint endpoint;
    std::filesystem::path folder;
    std::mutex logMutex;
    std::string log;
};

TEST_F(ServiceTest, TokenIsRequiredAndNeverLogged) {
    for (const std::string& wrong : {std::string("wrong"), std::string("x")}) {
        Ref<IConnection> refused;
        EXPECT_EQ(Connection::Open(endpoint, wrong, refused.Put()), kAccessDenied);
        EXPECT_FALSE(refused);
    }
    // The reason for the refusal is in the log, not only in the status.
    EXPECT_NE(Log().find("wrong access token"), std::string::npos);
    // The service goes on serving, and the right token works.
    Ref<IConnection> connection = Connect(token);
    DeviceInformation info;
    EXPECT_EQ(connection->GetDeviceInformation(&info), kOk);
    // Checked last, after refused and accepted attempts alike, so the log has had every occasion
    // to contain the token.
    EXPECT_EQ(Log().find(token), std::string::npos);
}

TEST_F(ServiceTest, ReportsDeviceInformation) {
    // The five values differ from each other and from the fake's defaults in the same positions,
    // so swapped fields or stale defaults would show.
    device.information = {0, 586, 5, 4, 20};
    Ref<IConnection> connection = Connect(token);
    DeviceInformation info;
    ASSERT_EQ(connection->GetDeviceInformation(&info), kOk);
    EXPECT_EQ(info.processorArchitecture, 0u);
    EXPECT_EQ(info.processorType, 586u);
    EXPECT_EQ(info.processorLevel, 5u);
    EXPECT_EQ(info.osMajor, 4);
    EXPECT_EQ(info.osMinor, 20);
}

TEST_F(ServiceTest, DeviceOffOrRebootingIsUnreachable) {
    Ref<IConnection> connection = Connect(token);
    device.reachable = false;
    DeviceInformation info;
    // The open connection survives and carries the refusal; it does not break.
    EXPECT_EQ(connection->GetDeviceInformation(&info), kNotReady);
    // The fake store is empty, yet the answer is not kFileNotFound: whether the device is
    // reachable counts before the path is looked up.
    EXPECT_EQ(connection->GetFileInformation(u"\\windows\\toolhelp.dll", nullptr), kNotReady);
    EXPECT_EQ(connection->Launch(u"\\a.exe"), kNotReady);
    Ref<IConnection> second;
    EXPECT_EQ(Connection::Open(endpoint, token, second.Put()), kNotReady);
    device.reachable = true;
    // The same connection works again as soon as the device is back, without a reconnect.
    EXPECT_EQ(connection->GetDeviceInformation(&info), kOk);
}

TEST_F(ServiceTest, CopyKeepsSizeAndLastWriteTime) {
    Ref<IConnection> connection = Connect(token);
    std::string content(200000, 'k'); // several chunks
    // One different byte in otherwise uniform content reveals pieces that were swapped or written
    // to the wrong place.
    content[12345] = 'X';
    std::string pc = PcFile("agent.exe", content);
    struct stat pcInfo {};
    ASSERT_EQ(::stat(pc.c_str(), &pcInfo), 0);

    EXPECT_EQ(connection->GetFileInformation(u"\\kingletagent.exe", nullptr), kFileNotFound);
    ASSERT_EQ(connection->CopyFile(pc, u"\\kingletagent.exe", kCopyOverwrite, 0), kOk);
    DeviceFileInformation info;
    ASSERT_EQ(connection->GetFileInformation(u"\\KingletAgent.EXE", &info), kOk);
    EXPECT_EQ(info.size, content.size());
    // Unlike a comparison of whole seconds, this checks the full resolution of 100 ns. A host time
    // of 1 s and 1500 ns gives 11644473601 * 10000000 + 15 = 116444736010000015.
    uint64_t expected =
        (static_cast<uint64_t>(pcInfo.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
        static_cast<uint64_t>(pcInfo.st_mtim.tv_nsec) / 100;
    EXPECT_EQ(info.lastWriteTime, expected);
    EXPECT_EQ(device.Get(u"\\kingletagent.exe")->content, content);

    // Flag 0 never replaces an existing file; flag 1 does.
    std::string newer = PcFile("newer.exe", "newer");
    EXPECT_EQ(connection->CopyFile(newer, u"\\kingletagent.exe", 0, 0), kFileExists);
    // The refused copy must also have left the old content untouched.
    EXPECT_EQ(device.Get(u"\\kingletagent.exe")->content, content);
    EXPECT_EQ(connection->CopyFile(newer, u"\\kingletagent.exe", kCopyOverwrite, 0), kOk);
    EXPECT_EQ(device.Get(u"\\kingletagent.exe")->content, "newer");
    // The missing file is the one on the PC, and the status is kPathNotFound, not kFileNotFound.
    EXPECT_EQ(connection->CopyFile((folder / "absent").string(), u"\\x.exe", 1, 0), kPathNotFound);
}

TEST_F(ServiceTest, CopiesOutsideTheStoreAreRefused) {
    Ref<IConnection> connection = Connect(token);
    std::string pc = PcFile("evil", "PROGRAM");
    // Covers climbing at the start and in the middle, forward slashes, a drive letter, no leading
    // backslash, a "." part and a trailing backslash.
    for (const char16_t* path : {u"\\..\\etc\\passwd", u"\\windows\\..\\..\\x", u"/tmp/x",
                                 u"C:\\x.exe", u"relative.exe", u"\\a\\.\\b", u"\\dir\\"}) {
        EXPECT_EQ(connection->CopyFile(pc, path, kCopyOverwrite, 0), kAccessDenied);
        // A query is refused just like a copy, so it does not reveal whether anything exists at
        // such a path.
        EXPECT_EQ(connection->GetFileInformation(path, nullptr), kAccessDenied);
    }
    // The place where the first path would land if its ".." were simply dropped.
    EXPECT_FALSE(device.Get(u"\\etc\\passwd"));
    EXPECT_NE(Log().find("refused"), std::string::npos);
}

TEST_F(ServiceTest, LaunchesOnlyDevicePrograms) {
    Ref<IConnection> connection = Connect(token);
    device.Put(u"\\echo.exe", "PROGRAM echo");
    device.Put(u"\\readme.txt", "just text");
    EXPECT_EQ(connection->Launch(u"\\readme.txt"), kBadProgram);
    EXPECT_EQ(connection->Launch(u"\\missing.exe"), kFileNotFound);
    EXPECT_EQ(connection->Launch(u"\\..\\bin\\sh"), kAccessDenied);
    EXPECT_EQ(connection->Launch(u"\\echo.exe"), kOk);
    // Only the successful launch reached the fake's record, and it did so exactly once.
    EXPECT_EQ(device.launched(), std::vector<std::u16string>{u"\\echo.exe"});
    EXPECT_NE(Log().find("launch of '\\readme.txt' failed"), std::string::npos);
}

TEST_F(ServiceTest, MalformedTrafficClosesOnlyThatConnection) {
    Ref<IConnection> bystander = Connect(token);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // A frame is a u32 length, low byte first, then a u16 type and the body; the length counts
    // type and body. The truncated frame promises 20 bytes and brings 3. In the path case the
    // length of 6 is right, but it covers the type, a path count of 0x00FF = 255 and a single
    // character, so the count runs past the frame.
    const Case cases[] = {
        {"oversized length", {0xFF, 0xFF, 0xFF, 0x7F, 2, 0}},
        {"empty body", {0, 0, 0, 0}},
        {"truncated frame", {20, 0, 0, 0, 3, 0, 5}},
        {"path longer than its frame", {6, 0, 0, 0, 3, 0, 0xFF, 0x00, 'a', 0}},
        {"unknown request", {2, 0, 0, 0, 0x44, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Socket raw = RawSession();
        ASSERT_EQ(raw.SendAll(c.bytes.data(), c.bytes.size()), kOk);
        ::shutdown(raw.fd(), SHUT_WR); // a truncated frame ends with the peer gone
        uint8_t byte;
        // 0 is an orderly end and a negative value an error; either shows that the connection is
        // gone. A positive value would be an answer to a malformed message.
        EXPECT_LE(raw.ReceiveSome(&byte, 1), 0) << "the service must drop the connection";
    }
    DeviceInformation info;
    // This connection was open through all five cases.
    EXPECT_EQ(bystander->GetDeviceInformation(&info), kOk);
    EXPECT_EQ(Connect(token)->GetDeviceInformation(&info), kOk);
    // Four texts suffice for five cases, since the oversized and the empty message share the
    // first.
    for (const char* logged : {"oversized or empty message", "in the middle of a message",
                               "malformed file information", "unknown request type"})
        EXPECT_NE(Log().find(logged), std::string::npos) << logged;
}

// Peers without the token that send their hello one byte at a time: each is
// closed when the whole hello's time is up, however steadily its bytes come,
// and together they never keep the owner out, neither from a session already
// open nor from a new one.
TEST_F(ServiceTest, SlowHelloPeersNeverKeepTheOwnerOut) {
    // The options are handed over in Start, so a shorter hello time needs a restart. The
    // connection named before is opened ahead of the slow peers.
    service.Stop();
    options.helloTimeout = 1500ms;
    ASSERT_EQ(service.Start(device, options), kOk);
    ASSERT_TRUE(ParseEndpoint(service.address(), &endpoint));
    Ref<IConnection> before = Connect(token);

    constexpr int kPeers = 70;
    std::vector<Socket> peers(kPeers);
    const uint8_t prefix[] = {40, 0, 0, 0}; // a hello of 40 bytes, never finished
    for (Socket& peer : peers) {
        ASSERT_EQ(Socket::Connect(endpoint, 2000ms, &peer), kOk);
        // Sends the first length byte; the thread below goes on from index 1.
        peer.SendAll(prefix, 1);
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        for (size_t sent = 1; trickling; ++sent) {
            // Rounds 1 to 3 complete the length, and later rounds send the byte 40 as filler. At
            // one byte per 200 ms the 44 bytes would take over 8 seconds, so the hello is still
            // unfinished when its 1500 ms are up. The status is ignored because sends to a closed
            // peer are bound to fail.
            for (Socket& peer : peers)
                peer.SendAll(sent < 4 ? &prefix[sent] : prefix, 1);
            std::this_thread::sleep_for(200ms);
        }
    });
    DeviceInformation info;
    EXPECT_EQ(before->GetDeviceInformation(&info), kOk);
    Ref<IConnection> during;
    // EXPECT and the if below keep the test running after a failure: returning here would destroy
    // trickle while it is joinable, which terminates the process.
    EXPECT_EQ(Connection::Open(endpoint, token, during.Put()), kOk);
    if (during) {
        EXPECT_EQ(during->GetDeviceInformation(&info), kOk);
    }

    std::this_thread::sleep_for(2500ms); // past the hello time, bytes still coming
    int stillOpen = 0;
    for (Socket& peer : peers) {
        pollfd waiting{peer.fd(), POLLIN, 0};
        uint8_t byte;
        // A closed socket becomes readable and then yields 0 or an error. One that is still open
        // has nothing to read, so poll runs out after 500 ms and the peer counts as open.
        const bool closed = ::poll(&waiting, 1, 500) == 1 && peer.ReceiveSome(&byte, 1) <= 0;
        stillOpen += !closed;
    }
    trickling = false;
    // The thread uses peers and prefix, so it has to end before they go out of scope.
    trickle.join();
    EXPECT_EQ(stillOpen, 0);
    EXPECT_EQ(before->GetDeviceInformation(&info), kOk);
    EXPECT_EQ(Connect(token)->GetDeviceInformation(&info), kOk);
}

TEST_F(ServiceTest, CopyAbandonedMidDataStoresNothing) {
    Socket raw = RawSession();
    wire::Writer begin;
    // Announces 1000 bytes, of which only 400 follow before the socket closes.
    begin.U32(1).U64(1000).U64(0).U32(0).Text(u"\\half.exe");
    ASSERT_EQ(wire::Send(raw, wire::Type::CopyBegin, begin), kOk);
    wire::Message ready;
    // Waits for the service's answer, so the copy has begun before the data is sent and the socket
    // is closed.
    ASSERT_EQ(wire::Receive(raw, &ready), kOk);
    std::vector<uint8_t> part(400, 'p');
    ASSERT_EQ(wire::Send(raw, static_cast<uint16_t>(wire::Type::CopyData), part), kOk);
    raw.Close();
    // The service notices the closed socket on its own time; without the pause the log might not
    // have its line yet.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(device.FileInformation(u"\\half.exe"));
    EXPECT_NE(Log().find("copy to '\\half.exe' abandoned"), std::string::npos);
}

// Both ends of a stream exchange bytes, whichever of them opens first.
class StreamPairingTest : public ServiceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StreamPairingTest, PairsInEitherOrder) {
    bool deviceFirst = GetParam();
    Ref<IConnection> connection = Connect(token);
    Guid id = KingletStreamId();
    // Opening the device's end waits for the desktop's, so the two need separate threads.
    auto deviceEnd = std::async(std::launch::async, [&] {
        if (!deviceFirst)
            std::this_thread::sleep_for(200ms);
        return KingletTransportOpen(id.bytes.data());
    });
    if (deviceFirst)
        std::this_thread::sleep_for(200ms);
    Ref<IStream> stream;
    ASSERT_EQ(connection->CreateStream(id, 0, 0, stream.Put()), kOk);
    KingletDeviceStream* device_stream = deviceEnd.get();
    ASSERT_NE(device_stream, nullptr);

    uint8_t request[12] = {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t count = 0;
    ASSERT_EQ(stream->Send(sizeof request, request, &count), kOk);
    EXPECT_EQ(count, sizeof request);
    uint8_t got[12] = {};
    uint32_t read = 0;
    ASSERT_EQ(KingletTransportRead(device_stream, got, sizeof got, &read), kOk);
    EXPECT_EQ(read, sizeof got);
    EXPECT_EQ(0, std::memcmp(got, request, sizeof got));
    // Many small writes arrive whole once the device waits for its next read.
    std::vector<uint8_t> records(552 * 100);
    // The pattern repeats every 256 bytes, but a record has 552, so neighbours start differently:
    // record 0 with 0, record 1 with 24. Swapped or shifted records would therefore not compare
    // equal.
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(KingletTransportWrite(device_stream, records.data() + i * 552, 552), kOk);
    // This read stays pending, as the desktop sends nothing more, and serves again below to show
    // what a close does to it. It writes to got and read, so both must be left alone until
    // nextRead.get() returns.
    auto nextRead = std::async(std::launch::async,
                               [&] { return KingletTransportRead(device_stream, got, 4, &read); });
    std::vector<uint8_t> received(records.size());
    for (size_t i = 0; i < 100; ++i) {
        uint32_t n = 552;
        // Set afresh in each round because PrepareReceive takes it by pointer.
        ASSERT_EQ(stream->PrepareReceive(&n), kOk);
        ASSERT_EQ(stream->Receive(552, received.data() + i * 552, &count), kOk);
        ASSERT_EQ(count, 552u);
    }
    EXPECT_EQ(received, records);
    // The desktop closes without a word: the device's pending read fails.
    stream->Close();
    // Also makes sure that the read has returned before the stream it uses is closed and freed.
    EXPECT_LT(nextRead.get(), 0);
    KingletTransportClose(device_stream);
    KingletTransportFree(device_stream);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, StreamPairingTest, ::testing::Values(true, false),
                         [](const auto& param) {
                             return param.param ? "DeviceFirst" : "DesktopFirst";
                         });

TEST_F(ServiceTest, StreamWithoutPartnerFailsInBoundedTime) {
    Ref<IConnection> connection = Connect(token);
    // An identifier that no other test opens, so no partner can turn up by chance.
    Guid other = *ParseGuid("{00000000-0000-0000-0000-000000000001}");
    auto start = std::chrono::steady_clock::now();
    Ref<IStream> stream;
    EXPECT_EQ(connection->CreateStream(other, 0, 0, stream.Put()), kTimeout);
    EXPECT_FALSE(stream);
    // The desktop's attempt has just timed out, and its abandoned end must not pair with this one
    // either.
    EXPECT_EQ(KingletTransportOpen(other.bytes.data()), nullptr);
    // Two waits of 1500 ms come to about 3 seconds; the limit of 10 leaves room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // A device end that gave up does not pair with a later desktop end.
    auto late = std::async(std::launch::async, [&] {
        Ref<IStream> s;
        return connection->CreateStream(other, 0, 0, s.Put());
    });
    EXPECT_EQ(late.get(), kTimeout);
}

TEST_F(ServiceTest, EndingSessionsBreaksStreamsAndConnectionsButNotTheService) {
    Ref<IConnection> connection = Connect(token);
    Guid id = KingletStreamId();
    auto deviceEnd =
        std::async(std::launch::async, [&] { return KingletTransportOpen(id.bytes.data()); });
    Ref<IStream> stream;
    ASSERT_EQ(connection->CreateStream(id, 0, 0, stream.Put()), kOk);
    KingletDeviceStream* agent = deviceEnd.get();
    ASSERT_NE(agent, nullptr);
    auto agentRead = std::async(std::launch::async, [agent] {
        uint8_t header[12];
        uint32_t got = 0;
        return KingletTransportRead(agent, header, sizeof header, &got);
    });
    // Lets the read get under way, so that EndSessions has to break a read in progress and not
    // just refuse a later one.
    std::this_thread::sleep_for(50ms);

    service.EndSessions(); // the device is switched off
    // The read has to be over before the stream is freed further down.
    EXPECT_LT(agentRead.get(), 0);
    uint8_t reply[4];
    uint32_t count = 4;
    EXPECT_LT(stream->Receive(4, reply, &count), 0);
    DeviceInformation info;
    EXPECT_LT(connection->GetDeviceInformation(&info), 0);
    KingletTransportFree(agent);
    // No new Start was needed: EndSessions ends what is open but leaves the service listening.
    EXPECT_EQ(Connect(token)->GetDeviceInformation(&info), kOk);
}

TEST(DevicePath, OnlyConfinedAbsolutePaths) {
    struct Case {
        const char16_t* path;
        bool confined;
    };
    // Besides "..", the refused paths include the bare root, which names no file, an empty part
    // between two backslashes, a forward slash, a colon, a wildcard and a control character.
    // Spaces inside names are allowed.
    const Case cases[] = {
        {u"\\kingletagent.exe", true},
        {u"\\windows\\toolhelp.dll", true},
        {u"\\My Documents\\a b.txt", true},
        {u"\\", false},
        {u"", false},
        {u"kingletagent.exe", false},
        {u"\\..", false},
        {u"\\a\\..\\..\\b", false},
        {u"\\a\\.\\b", false},
        {u"\\a\\\\b", false},
        {u"\\a/../b", false},
        {u"\\c:\\x", false},
        {u"\\a\\b\\", false},
        {u"\\a*", false},
        {u"\\a\nb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsConfinedDevicePath(c.path), c.confined)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    // The form is fine here; at 301 characters it is the length that is refused.
    EXPECT_FALSE(IsConfinedDevicePath(u"\\" + std::u16string(300, u'a')));
}

TEST(Token, CreatedOwnerOnlyWhenAbsentAndReadBackAfter) {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("platman-token-" + std::to_string(::getpid()));
    // A file left by an earlier process with the same id would be read instead of created, and the
    // first half of the test would prove nothing.
    std::filesystem::remove(path);
    std::string first, second;
    ASSERT_EQ(LoadOrCreateToken(path, &first), kOk);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Read and write for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_GE(first.size(), 32u);
    ASSERT_EQ(LoadOrCreateToken(path, &second), kOk);
    EXPECT_EQ(first, second);
    std::ofstream(path) << "\n";
    // A file that holds only a line break is an error. It neither counts as an empty token nor
    // gets replaced by a new one.
    EXPECT_EQ(LoadOrCreateToken(path, &second), kInvalidData);
    std::filesystem::remove(path);
}

TEST(Guid, KingletIdentifierInMemoryLayout) {
    // The first three fields are stored low byte first, so 5EE24AFD becomes FD 4A E2 5E and 3C81
    // becomes 81 3C; the last eight bytes keep the order of the text.
    const uint8_t expected[16] = {0xFD, 0x4A, 0xE2, 0x5E, 0x81, 0x3C, 0x3E, 0x4E,
                                  0x8B, 0x05, 0x32, 0xDD, 0x8C, 0xF0, 0xB1, 0x7D};
    Guid id = KingletStreamId();
    EXPECT_EQ(0, std::memcmp(id.bytes.data(), expected, 16));
    EXPECT_EQ(FormatGuid(id), "{5EE24AFD-3C81-4E3E-8B05-32DD8CF0B17D}");
    // One digit short here, and a letter that is no hexadecimal digit in the next: both are
    // refused, not filled up or cut off.
    EXPECT_FALSE(ParseGuid("{5EE24AFD-3C81-4E3E-8B05-32DD8CF0B17}"));
    EXPECT_FALSE(ParseGuid("{5EE24AFD-3C81-4E3E-8B05-32DD8CF0B17G}"));
}

} // namespace
} // namespace kinglet::platman
