/*
 * Checks how a handle record's detail kind is chosen and how the views for each kind read the
 * record. Each test builds a record with MakeHandle, then writes detail fields through a typed
 * reference or as raw units at fixed offsets. It reads them back through a view over the same
 * bytes. The device name cases concentrate on where a string or a list of strings ends.
 */
#include "kinglet/protocol/handle_record.h"

#include <gtest/gtest.h>
#include <vector>

namespace kinglet::protocol {
namespace {

// Sets only what DetailKindOf looks at, plus the record size; tests add the detail fields
// themselves.
HandleRecord MakeHandle(uint32_t type, const TypeTag& tag) {
    HandleRecord record;
    record.ref().SetRecordSize(HandleLayout::kSize);
    record.ref().SetObjectType(type);
    record.ref().SetTypeTag(tag);
    return record;
}

TEST(HandleDetail, KindFollowsTagFirstThenTypeNumber) {
    // Only the open-device and file tags decide the kind themselves. In the other rows the number
    // does, so type 99 with an unknown tag gives None.
    const struct {
        uint32_t type;
        TypeTag tag;
        HandleDetailKind kind;
    } cases[] = {
        {4, MakeTypeTag("EVNT"), HandleDetailKind::Event},
        {5, MakeTypeTag("MUTX"), HandleDetailKind::Mutex},
        {6, MakeTypeTag("APIS"), HandleDetailKind::Type6},
        {11, MakeTypeTag("SOCK"), HandleDetailKind::Socket},
        {13, MakeTypeTag("SEMP"), HandleDetailKind::Semaphore},
        {14, MakeTypeTag("FMAP"), HandleDetailKind::FileMapping},
        {254, kTagCriticalSection, HandleDetailKind::CriticalSection},
        {7, kTagOpenDevice, HandleDetailKind::OpenDevice},
        {4, kTagFile, HandleDetailKind::File}, // the tag wins over the number
        {99, MakeTypeTag("ZZZZ"), HandleDetailKind::None},
    };
    for (const auto& c : cases) {
        const HandleRecord record = MakeHandle(c.type, c.tag);
        EXPECT_EQ(DetailKindOf(record.view()), c.kind) << c.type;
    }
}

TEST(HandleDetail, DetailViewsReadTheSameRecord) {
    HandleRecord record = MakeHandle(kHandleTypeMutex, MakeTypeTag("MUTX"));
    // The reference works on the record's own bytes, so the record must outlive it.
    MutexHandleRef mutex(record.ref().mutable_data());
    mutex.SetLockCount(3);
    mutex.SetOwnerThreadId(0x1234);
    mutex.SetMutexName(u"ShellMutex");
    const MutexHandleView view(record.bytes().data());
    EXPECT_EQ(view.LockCount(), 3);
    EXPECT_EQ(view.OwnerThreadId(), 0x1234u);
    EXPECT_TRUE(view.MutexName() == u"ShellMutex");
    // Writing the mutex fields must leave the common part of the record intact.
    EXPECT_EQ(view.ObjectType(), kHandleTypeMutex);
}

TEST(HandleDetail, Os4DevicePrefixHasNoTerminator) {
    HandleRecord record = MakeHandle(7, kTagOpenDevice);
    OpenDeviceOs4HandleRef device(record.ref().mutable_data());
    // Three units from offset 116 end at 122, where the next word begins. Putting 'X' there
    // instead of a NUL proves that the view stops by length.
    for (uint32_t i = 0; i < 3; ++i) {
        StoreLE<char16_t>(record.ref().mutable_data() + 116 + 2 * i, u"COM"[i]);
    }
    StoreLE<char16_t>(record.ref().mutable_data() + 122, u'X'); // next word of the structure
    device.SetDeviceName(u"Serial");
    const OpenDeviceOs4HandleView view(record.bytes().data());
    EXPECT_TRUE(view.DevicePrefix() == u"COM");
    EXPECT_TRUE(view.DeviceName() == u"Serial");
}

TEST(HandleDetail, Os5DeviceNamesAreConsecutiveStrings) {
    HandleRecord record = MakeHandle(7, kTagOpenDevice);
    // The explicit length of 11 is needed because the text contains NULs: 3 + 1 + 5 + 2. The empty
    // string after the second name ends the list.
    const std::u16string names(u"COM\0COM1:\0\0", 11);
    for (std::size_t i = 0; i < names.size(); ++i) {
        StoreLE<char16_t>(record.ref().mutable_data() + 128 + 2 * i, names[i]);
    }
    std::vector<std::u16string> seen;
    ForEachDeviceName(OpenDeviceOs5HandleView(record.bytes().data()),
                      [&](const WireText& name) { seen.push_back(name.ToU16String()); });
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"COM", u"COM1:"}));
}

TEST(HandleDetail, Os5DeviceNamesStopAtTheEndOfTheArea) {
    HandleRecord record = MakeHandle(7, kTagOpenDevice);
    // Fills all 260 units and leaves no NUL, so only the size of the area can stop the walk.
    for (uint32_t i = 0; i < 260; ++i) {
        StoreLE<char16_t>(record.ref().mutable_data() + 128 + 2 * i, u'A');
    }
    std::size_t units = 0;
    ForEachDeviceName(OpenDeviceOs5HandleView(record.bytes().data()),
                      [&](const WireText& name) { units += name.size(); });
    // Counts units rather than names: exactly 260 means nothing was lost and nothing past the area
    // was read.
    EXPECT_EQ(units, 260u);
}

} // namespace
} // namespace kinglet::protocol
