#include "wire_records.h"

#include <gtest/gtest.h>
#include <kinglet/lists/actions/object_details.h>

namespace kinglet::lists::actions {
namespace {

namespace wire = kinglet::protocol;
using testing::Make;

std::vector<std::string> Texts(const std::vector<uint8_t>& record, uint16_t osMajor) {
    std::vector<std::string> texts;
    for (const DetailLine& line : ObjectDetailLines(wire::HandleView(record.data()), osMajor)) {
        texts.push_back(line.separator ? "---" : line.text);
    }
    return texts;
}

template <class Ref> void Common(Ref& ref, uint32_t type, const char* tag = nullptr) {
    ref.SetRecordSize(1168);
    ref.SetHandleValue(0x1234);
    ref.SetObjectType(type);
    if (tag != nullptr) {
        ref.SetTypeTag(wire::MakeTypeTag(tag));
    }
}

void PutWords(std::span<const std::byte> field, std::byte* record, uint32_t first) {
    // Word i of a bytes field holds first + i.
    const auto offset = static_cast<size_t>(field.data() - record);
    for (size_t i = 0; i < field.size() / 4; ++i) {
        wire::StoreLE(record + offset + 4 * i, static_cast<uint32_t>(first + i));
    }
}

TEST(ObjectDetails, KernelObjectsByType) {
    const auto event = Make<wire::EventHandleRecord>([](wire::EventHandleRef& e) {
        Common(e, wire::kHandleTypeEvent);
        e.SetEventFlags0(1);
        e.SetSignalled(1);
        e.SetEventFlags3(7);
        e.SetEventWord(0xBEEF);
    });
    EXPECT_EQ(Texts(event, 5),
              (std::vector<std::string>{"onequeue: TRUE", "state: SIGNALED", "manualreset: FALSE",
                                        "bMaxPrio: TRUE", "dwData: 0xbeef"}));
    const auto reset = Make<wire::EventHandleRecord>(
        [](wire::EventHandleRef& e) { Common(e, wire::kHandleTypeEvent); });
    EXPECT_EQ(Texts(reset, 5)[1], "state: RESET");

    const auto mutex = Make<wire::MutexHandleRecord>([](wire::MutexHandleRef& m) {
        Common(m, wire::kHandleTypeMutex);
        m.SetMutexByte1(1);
        m.SetLockCount(3);
        m.SetOwnerThreadId(0xAB);
    });
    EXPECT_EQ(Texts(mutex, 4), (std::vector<std::string>{"bListed: FALSE", "bListedPrio: TRUE",
                                                         "LockCount: 3", "OwnerThrd: 0x000000AB"}));

    const auto socket = Make<wire::SocketHandleRecord>([](wire::SocketHandleRef& s) {
        Common(s, wire::kHandleTypeSocket);
        s.SetAddressFamily(2);
        s.SetSocketType(1);
        s.SetSocketProtocol(6);
    });
    EXPECT_EQ(Texts(socket, 5), (std::vector<std::string>{"AF: 2", "Type: 1", "Protocol: 6"}));

    const auto semaphore = Make<wire::SemaphoreHandleRecord>([](wire::SemaphoreHandleRef& s) {
        Common(s, wire::kHandleTypeSemaphore);
        s.SetCount(0xFFFFFFFF);
        s.SetMaximumCount(10);
        s.SetPendingCount(2);
    });
    EXPECT_EQ(Texts(semaphore, 5),
              (std::vector<std::string>{"lCount: -1", "lMaxCount: 10", "lPending: 2"}));

    const auto mapping = Make<wire::FileMappingHandleRecord>([](wire::FileMappingHandleRef& m) {
        Common(m, wire::kHandleTypeFileMapping);
        m.SetMappingWord0(0x11);
        m.SetMappingWord1(0x22);
        m.SetMappingWord2(0x33);
        m.SetMappingWord3(0x1000);
        m.SetMappingWord4(0x2000);
        m.SetMappingWord5(0x3000);
        m.SetMappingWord6(5);
        const std::array<std::byte, 4> flags{std::byte{1}, std::byte{0}, std::byte{0},
                                             std::byte{9}};
        m.SetMappingBytes(flags);
    });
    EXPECT_EQ(Texts(mapping, 5),
              (std::vector<std::string>{
                  "hFile: 0x00000011", "pBase: 0x00000022", "pDirty: 0x00000033", "length: 0x1000",
                  "filelen: 0x2000", "reslen: 0x3000", "dwDirty: 5", "bRestart: TRUE",
                  "bNoAutoFlush: FALSE", "bDirectROM: FALSE", "bFlushFlags: TRUE"}));

    const auto thread = Make<wire::HandleRecord>([](wire::HandleRef& h) { Common(h, 2); });
    EXPECT_TRUE(Texts(thread, 5).empty());
}

TEST(ObjectDetails, DeviceHandleOnAnOs4Device) {
    auto record = Make<wire::OpenDeviceOs4HandleRecord>([](wire::OpenDeviceOs4HandleRef& d) {
        Common(d, 0, "W32D");
        d.SetOpenWord0(0xA0);
        d.SetOpenWord1(2);
        d.SetOpenWord2(0xA2);
        d.SetOpenWord3(0xA3);
        // The helper copies the three prefix characters without a terminator.
        const std::u16string_view prefix = u"COM";
        for (size_t i = 0; i < prefix.size(); ++i) {
            wire::StoreLE(d.mutable_data() + wire::OpenDeviceOs4HandleLayout::DevicePrefix.offset +
                              2 * i,
                          static_cast<uint16_t>(prefix[i]));
        }
        d.SetDeviceName(u"serial.dll");
        PutWords(d.DriverWords(), d.mutable_data(), 0x100);
        d.SetDeviceId(0x10E);
        d.SetDevicePowerOn(0x10F);
        d.SetDeviceFlags(0x8001);
        d.SetDeviceFsdData(0xF5D);
        d.SetDeviceReferences(4);
    });
    const std::vector<std::string> expected = {"type: COM",
                                               "RefCnt: 4",
                                               "Module: serial.dll",
                                               "---",
                                               "OpenData: 0x000000A0",
                                               "OpenRefCnt: 2",
                                               "KHandle: 0x000000A2",
                                               "OwnerProc: 0x000000A3",
                                               "---",
                                               "index: 0x00000100",
                                               "dwData: 0x00000101",
                                               "dwLoadOrder: 0x00000102",
                                               "fnInit: 0x00000103",
                                               "fnDeinit: 0x00000104",
                                               "fnOpen: 0x00000105",
                                               "fnClose: 0x00000106",
                                               "fnRead: 0x00000107",
                                               "fnWrite: 0x00000108",
                                               "fnSeek: 0x00000109",
                                               "fnControl: 0x0000010A",
                                               "fnPowerup: 0x0000010B",
                                               "fnPowerdn: 0x0000010C",
                                               "hLib: 0x0000010D",
                                               "dwId: 0x0000010E",
                                               "PwrOn: 0x0000010F",
                                               "wFlags: 0x00008001",
                                               "dwFSDData: 0x00000F5D"};
    EXPECT_EQ(Texts(record, 4), expected);
}

TEST(ObjectDetails, DeviceHandleOnAnOs5DeviceSkipsEmptyPackedNames) {
    // An event handle tagged as a device shows both parts.
    auto record = Make<wire::OpenDeviceOs5HandleRecord>([](wire::OpenDeviceOs5HandleRef& d) {
        Common(d, 0, "W32D");
        d.SetOpenWord1(1);
        d.SetDeviceName(u"usbfn.dll");
        PutWords(d.DriverWords(), d.mutable_data(), 0x200);
        d.SetDeviceFlags(0x20F);
        d.SetDeviceReferences(0x210);
        d.SetDeviceParent(0x211);
        d.SetDeviceActivateId(0x212);
        // "UFN1:", "" (no device name), "BUS", "Drivers\\USB"
        const std::u16string packed =
            std::u16string(u"UFN1:") + u'\0' + u'\0' + u"BUS" + u'\0' + u"Drivers\\USB" + u'\0';
        std::array<std::byte, 520> names{};
        for (size_t i = 0; i < packed.size(); ++i) {
            wire::StoreLE(names.data() + 2 * i, static_cast<uint16_t>(packed[i]));
        }
        d.SetDeviceNames(names);
    });
    const std::vector<std::string> expected = {"name: UFN1:",
                                               "RefCnt: 528",
                                               "Module: usbfn.dll",
                                               "---",
                                               "OpenData: 0x00000000",
                                               "OpenRefCnt: 1",
                                               "KHandle: 0x00000000",
                                               "OwnerProc: 0x00000000",
                                               "---",
                                               "fnInit: 0x00000200",
                                               "fnPreDeinit: 0x00000201",
                                               "fnDeinit: 0x00000202",
                                               "fnOpen: 0x00000203",
                                               "fnPreClose: 0x00000204",
                                               "fnClose: 0x00000205",
                                               "fnRead: 0x00000206",
                                               "fnWrite: 0x00000207",
                                               "fnSeek: 0x00000208",
                                               "fnControl: 0x00000209",
                                               "fnPowerup: 0x0000020A",
                                               "fnPowerdn: 0x0000020B",
                                               "dwData: 0x0000020C",
                                               "hLib: 0x0000020D",
                                               "dwId: 0x0000020E",
                                               "wFlags: 0x0000020F",
                                               "dwRefCnt: 0x00000210",
                                               "hParent: 0x00000211",
                                               "dwActivateId: 0x00000212",
                                               "LegacyName: UFN1:",
                                               "BusName: BUS",
                                               "DeviceKey: Drivers\\USB"};
    EXPECT_EQ(Texts(record, 5), expected);

    // With no name at all, neither the name line nor the packed lines appear.
    auto nameless = Make<wire::OpenDeviceOs5HandleRecord>(
        [](wire::OpenDeviceOs5HandleRef& d) { Common(d, wire::kHandleTypeEvent, "W32D"); });
    const auto lines = Texts(nameless, 5);
    EXPECT_EQ(lines[0], "onequeue: FALSE") << "the type's lines come first";
    EXPECT_EQ(lines[5], "RefCnt: 0");
    EXPECT_EQ(lines.back(), "dwActivateId: 0x00000000");
}

} // namespace
} // namespace kinglet::lists::actions
