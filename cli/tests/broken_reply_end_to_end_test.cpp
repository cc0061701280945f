// kinglet ps and kinglet memory against a real emulated device whose list
// answer breaks on the way: a relay between kinglet and the device's
// connection service passes everything until the list request, then lets only
// part of the answer through and ends the connection, or stops passing bytes
// at all. kinglet must say so and exit non-zero: ps printing no row, memory
// (streamed as it arrives) no more than the whole rows before the break.
#include "cutting_proxy.h"
#include "kinglet/protocol/command_catalogue.h"
#include "kinglet/protocol/memory_records.h"
#include "kinglet/protocol/process_record.h"
#include "kinglet/protocol/request_header.h"
#include "program_output.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace kinglet::cli {
namespace {

namespace fs = std::filesystem;

const fs::path kProgramFolder = KINGLET_PROGRAM_FOLDER;

using testing::Capture;
using testing::CuttingProxy;
using testing::Outcome;

// One kinglet-emulator serving the Quillon profile on a loopback port, with
// its token, state and output in a private folder.
class ListeningEmulator {
public:
    explicit ListeningEmulator(const fs::path& folder) : m_folder(folder) {
        const std::string emulator = (kProgramFolder / "kinglet-emulator").string();
        const std::string token = (folder / "token").string();
        const std::string state = (folder / "state").string();
        const std::string output = (folder / "emulator.out").string();
        fs::create_directories(state);
        std::vector<std::string> words = {emulator,   "--profile",   "quillon-arm-5",
                                          "--listen", "127.0.0.1:0", "--token-file",
                                          token,      "--state-dir", state};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, emulator.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // It prints "listening on 127.0.0.1:PORT" once it serves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_pid > 0 && m_port == 0 && std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(output);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            if (const auto at = text.find("listening on 127.0.0.1:");
                at != std::string::npos && text.find('\n', at) != std::string::npos)
                m_port = static_cast<uint16_t>(std::stoul(text.substr(at + 23)));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ListeningEmulator() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    ListeningEmulator(const ListeningEmulator&) = delete;
    ListeningEmulator& operator=(const ListeningEmulator&) = delete;

    uint16_t port() const { return m_port; }
    fs::path tokenFile() const { return m_folder / "token"; }

private:
    fs::path m_folder;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

// How the relay breaks one answer, and what kinglet must say of it.
struct BrokenAnswer {
    CuttingProxy::Break mode;
    size_t cut;
    std::string options;
    std::string said;
};
const std::string kLost = "the link to the device was lost";
const std::string kSilent = "the device does not answer";

class BrokenListReply : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "kinglet-broken-XXXXXX").string();
        s_folder = ::mkdtemp(pattern.data());
        s_emulator = new ListeningEmulator(s_folder);
    }
    static void TearDownTestSuite() {
        delete s_emulator;
        s_emulator = nullptr;
        std::error_code ignored;
        fs::remove_all(s_folder, ignored);
    }
    void SetUp() override {
        if (Capture((kProgramFolder / "kinglet-emulator").string() + " --help 2>&1")
                .out.find("--listen") == std::string::npos) {
            GTEST_SKIP() << "kinglet-emulator has no connection service in this build";
        }
        ASSERT_NE(s_emulator->port(), 0) << "the emulator did not start serving";
    }

    // A list request as it leaves kinglet (the process list by default).
    static std::vector<uint8_t> ListRequest(uint32_t command = protocol::CMD_LIST_PROCESSES,
                                            uint32_t param = 0) {
        const auto header = protocol::RequestHeader{command, param, 0}.Encode();
        const auto* bytes = reinterpret_cast<const uint8_t*>(header.data());
        return std::vector<uint8_t>(bytes, bytes + header.size());
    }

    // kinglet through the relay with the words (and redirections) given.
    static Outcome Run(const CuttingProxy& proxy, const std::string& words) {
        const fs::path config = s_folder / "config";
        fs::create_directories(config / "kinglet");
        std::ofstream(config / "kinglet" / "devices.json")
            << R"({"devices": [{"name": "Relayed", "address": "127.0.0.1:)" << proxy.port()
            << R"(", "tokenFile": ")" << s_emulator->tokenFile().string() << R"("}]})";
        return Capture("XDG_CONFIG_HOME='" + config.string() + "' timeout 120 '" +
                       (kProgramFolder / "kinglet").string() + "' --device Relayed " + words);
    }

    // kinglet ps through the relay, with its standard error after its output.
    static Outcome Ps(const CuttingProxy& proxy, const std::string& options = "") {
        return Run(proxy, options + " ps 2>&1");
    }

    static inline fs::path s_folder;
    static inline ListeningEmulator* s_emulator = nullptr;
};

TEST_F(BrokenListReply, ACutAnswerOrASilentDeviceIsAFailureWithNoRows) {
    // The whole answer first: the relay passes it, and it is this long.
    size_t whole = 0;
    {
        CuttingProxy relay(s_emulator->port(), ListRequest(), CuttingProxy::Break::None, 0);
        const Outcome run = Ps(relay);
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("kingletagent.exe"), std::string::npos) << run.out;
        ASSERT_TRUE(relay.sawRequest());
        whole = relay.answered();
    }
    const size_t record = protocol::ProcessLayout::kSize;
    ASSERT_GT(whole, 2 * record);

    const std::vector<BrokenAnswer> cases = {
        {CuttingProxy::Break::Cut, 0, "", kLost},                     // nothing of the answer
        {CuttingProxy::Break::Cut, 1, "", kLost},                     // one byte
        {CuttingProxy::Break::Cut, record / 2, "", kLost},            // inside the first record
        {CuttingProxy::Break::Cut, record, "", kLost},                // after a whole record
        {CuttingProxy::Break::Cut, whole - record, "", kLost},        // before the end record
        {CuttingProxy::Break::Cut, whole - 1, "", kLost},             // inside the end record
        {CuttingProxy::Break::Cut, record + 3, "--watch 500", kLost}, // a watched list
        {CuttingProxy::Break::Stall, record, "--reply-timeout 2", kSilent},
    };
    for (const BrokenAnswer& c : cases) {
        SCOPED_TRACE("answer broken after " + std::to_string(c.cut) + " of " +
                     std::to_string(whole) + " bytes " + c.options);
        CuttingProxy relay(s_emulator->port(), ListRequest(), c.mode, c.cut);
        const auto started = std::chrono::steady_clock::now();
        const Outcome run = Ps(relay, c.options);
        EXPECT_TRUE(relay.sawRequest());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(".exe"), std::string::npos) << run.out; // no row printed
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    }
}

// The memory map of a process streams: a break prints the rows of the records
// that came whole (the same rows as the whole answer's first ones), no
// partial row, then the failure on standard error, and exits 1.
TEST_F(BrokenListReply, ACutMemoryMapPrintsOnlyTheWholeRowsBeforeTheBreak) {
    uint32_t pid = 0;
    {
        CuttingProxy relay(s_emulator->port(), ListRequest(), CuttingProxy::Break::None, 0);
        const Outcome run = Run(relay, "ps --format csv --columns PID");
        ASSERT_EQ(run.status, 0) << run.out;
        const size_t line = run.out.find("\r\n");
        ASSERT_NE(line, std::string::npos) << run.out;
        pid = static_cast<uint32_t>(std::stoul(run.out.substr(line + 2), nullptr, 16));
    }
    const std::vector<uint8_t> request = ListRequest(protocol::CMD_MAP_MEMORY, pid);
    std::ostringstream words;
    words << "memory 0x" << std::hex << pid << " --format csv 2>'" << (s_folder / "err").string()
          << "'";
    const auto errors = [] {
        std::ifstream in(s_folder / "err");
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    std::string whole;
    size_t answer = 0;
    {
        CuttingProxy relay(s_emulator->port(), request, CuttingProxy::Break::None, 0);
        const Outcome run = Run(relay, words.str());
        ASSERT_EQ(run.status, 0) << errors();
        ASSERT_TRUE(relay.sawRequest());
        whole = run.out;
        answer = relay.answered();
    }
    const size_t record = protocol::MemoryLayout::kSize;
    ASSERT_GT(answer, 4 * record);
    // The header and the first `rows` rows of the whole answer's output.
    const auto firstRows = [&](size_t rows) {
        size_t at = 0;
        for (size_t line = 0; rows != 0 && line <= rows; ++line) {
            at = whole.find("\r\n", at) + 2;
        }
        return whole.substr(0, at);
    };

    const std::vector<BrokenAnswer> cases = {
        {CuttingProxy::Break::Cut, 0, "", kLost},
        {CuttingProxy::Break::Cut, record / 2, "", kLost},
        {CuttingProxy::Break::Cut, record, "", kLost},
        {CuttingProxy::Break::Cut, 3 * record + 5, "", kLost},
        {CuttingProxy::Break::Cut, answer - record, "", kLost},
        {CuttingProxy::Break::Cut, answer - 1, "", kLost},
        {CuttingProxy::Break::Stall, 2 * record, "--reply-timeout 2 ",
         "the device does not answer"},
    };
    for (const BrokenAnswer& c : cases) {
        SCOPED_TRACE("answer broken after " + std::to_string(c.cut) + " of " +
                     std::to_string(answer) + " bytes " + c.options);
        CuttingProxy relay(s_emulator->port(), request, c.mode, c.cut);
        const Outcome run = Run(relay, c.options + words.str());
        EXPECT_TRUE(relay.sawRequest());
        EXPECT_EQ(run.status, 1) << errors();
        EXPECT_NE(errors().find(c.said), std::string::npos) << errors();
        EXPECT_EQ(run.out, firstRows(std::min(c.cut / record, answer / record - 1)));
    }
}

} // namespace
} // namespace kinglet::cli
