// The Platform Manager against real kinglet-emulator processes on loopback:
// built-in devices started on demand, device information per profile, file
// information and copies into the device's object store, and refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "desktop/connection.h"
#include "desktop/emulator_pool.h"
#include "kinglet/platman/platform_manager.h"

namespace kinglet::platman {
namespace {

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("platman-emulator-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    setup.programFolder = std::filesystem::path(KINGLET_EMULATOR).parent_path();
    setup.configFolder = folder / "config";
  }
  void TearDown() override {
    EmulatorPool::Instance().StopAll();
    std::filesystem::remove_all(folder);
  }
  // The built-in device of a profile, chosen and connected through the
  // user-interface object; null when either step fails.
  Ref<IConnection> ConnectBuiltIn(const std::string& profile) {
    setup.deviceName = "Emulator: " + profile;
    Ref<IPlatformManagerUI> ui;
    Ref<IPlatform> platform;
    Ref<IDevice> device;
    Ref<IConnection> connection;
    EXPECT_EQ(CreatePlatformManagerUI(setup, ui.Put()), kOk);
    if (Succeeded(ui->ChooseDevice(nullptr, nullptr, platform.Put(), device.Put())))
      ui->Connect(nullptr, device.get(), connection.Put());
    return connection;
  }
  std::string PcFile(const std::string& name, const std::string& content) {
    std::ofstream(folder / name, std::ios::binary) << content;
    return (folder / name).string();
  }

  std::filesystem::path folder;
  PlatformManagerSetup setup;
};

TEST_F(EmulatorTest, DeviceInformationPerProfile) {
  struct Case {
    const char* profile;
    uint32_t architecture;
    uint16_t major, minor;
  };
  for (const Case& c : {Case{"quillon-arm-5", 5, 5, 0}, Case{"generic-arm-4", 5, 4, 20},
                        Case{"generic-x86-5", 0, 5, 0}}) {
    SCOPED_TRACE(c.profile);
    Ref<IConnection> connection = ConnectBuiltIn(c.profile);
    ASSERT_TRUE(connection);
    DeviceInformation info;
    ASSERT_EQ(connection->GetDeviceInformation(&info), kOk);
    EXPECT_EQ(info.processorArchitecture, c.architecture);
    EXPECT_EQ(info.osMajor, c.major);
    EXPECT_EQ(info.osMinor, c.minor);
  }
}

TEST_F(EmulatorTest, CopyIntoTheObjectStoreKeepsSizeAndTime) {
  Ref<IConnection> connection = ConnectBuiltIn("quillon-arm-5");
  ASSERT_TRUE(connection);
  std::string content(150000, 'a');
  std::string pc = PcFile("agent.exe", content);
  struct stat pcInfo {};
  ASSERT_EQ(::stat(pc.c_str(), &pcInfo), 0);
  EXPECT_EQ(connection->GetFileInformation(u"\\kingletagent.exe", nullptr), kFileNotFound);
  ASSERT_EQ(connection->CopyFile(pc, u"\\kingletagent.exe", kCopyOverwrite, 0), kOk);
  DeviceFileInformation info;
  ASSERT_EQ(connection->GetFileInformation(u"\\KINGLETAGENT.EXE", &info), kOk);
  EXPECT_EQ(info.size, content.size());
  // The store keeps times to the second or better; compare whole seconds.
  uint64_t seconds = static_cast<uint64_t>(pcInfo.st_mtim.tv_sec) + 11644473600ull;
  EXPECT_EQ(info.lastWriteTime / 10000000ull, seconds);
  EXPECT_EQ(connection->CopyFile(pc, u"\\kingletagent.exe", 0, 0), kFileExists);
  EXPECT_EQ(connection->CopyFile(pc, u"\\no such folder\\a.exe", kCopyOverwrite, 0), kPathNotFound);
}

TEST_F(EmulatorTest, RefusesWrongTokensAndPathsOutsideTheStore) {
  Ref<IConnection> connection = ConnectBuiltIn("generic-x86-5");
  ASSERT_TRUE(connection);
  std::string pc = PcFile("evil", "x");
  for (const char16_t* path : {u"\\..\\..\\etc\\evil", u"/tmp/evil", u"C:\\evil"}) {
    EXPECT_EQ(connection->CopyFile(pc, path, kCopyOverwrite, 0), kAccessDenied);
    EXPECT_EQ(connection->Launch(path), kAccessDenied);
  }
  EXPECT_EQ(connection->Launch(u"\\missing.exe"), kFileNotFound);
  // Another desktop without the token gets nothing, and the device goes on serving.
  RunningEmulator running;
  ASSERT_EQ(EmulatorPool::Instance().Ensure(setup.programFolder / "kinglet-emulator",
                                            "generic-x86-5", &running, nullptr),
            kOk);
  Ref<IConnection> stranger;
  EXPECT_EQ(Connection::Open(running.endpoint, "guessed-token", stranger.Put()), kAccessDenied);
  DeviceInformation info;
  EXPECT_EQ(connection->GetDeviceInformation(&info), kOk);
}

}  // namespace
}  // namespace kinglet::platman
