// A device program that checks the device's services from inside, through
// the platform calls only. The command line names the scenario; the exit code
// is 0 when every check held, else the line of the first check that failed.
#include "ceapi/ceapi.h"
#include "ceapi/ipdata.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The return leaves the enclosing function, so CHECK fits only functions whose result can carry a
// line number. Handles opened earlier in the scenario stay open on failure. The do/while makes it
// a single statement that needs its semicolon.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            return __LINE__;                                                                       \
    } while (0)

constexpr ceapi::Key kMachine = ceapi::kLocalMachine;

// Returns the word at a zero-based index, or an empty string when the line has fewer words. Words
// are split at single spaces, so two spaces in a row enclose an empty word.
std::u16string word(std::u16string_view line, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = line.find(u' ', start);
        if (start == std::u16string_view::npos)
            return {};
        ++start;
    }
    // For the last word find gives npos; npos - start is still longer than the rest, and substr
    // clips it to the end.
    return std::u16string(line.substr(start, line.find(u' ', start) - start));
}

// Skipping x lets "0x1F" and "1F" both give 31: 1, then 1 * 16 + 15. The text must otherwise hold
// only hex digits, as other characters are not rejected.
uint32_t parseHex(const std::u16string& text) {
    uint32_t value = 0;
    for (char16_t c : text) {
        if (c == u'x' || c == u'X')
            continue;
        // Setting bit 0x20 makes a letter lower case, so 'B' and 'b' both give 1 + 10 = 11.
        value = value * 16 + (c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
    }
    return value;
}

// Standard CRC-32 worked bit by bit with the reflected polynomial, without a table. boardScenario
// uses it to work out the loader checksum on its own and compare it with the one the board stored.
uint32_t crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// Takes one key through create, set, query, enumerate and close. The Test key must not exist
// beforehand, because the disposition has to say that it was newly created.
int registryScenario() {
    ceapi::Key key = 0;
    uint32_t disposition = 0;
    CHECK(RegCreateKeyExW(kMachine, u"Software\\Kinglet\\Test", 0, nullptr, 0, 0, nullptr, &key,
                          &disposition) == 0);
    CHECK(disposition == ceapi::kRegCreatedNewKey);
    const char16_t text[] = u"hello";
    uint32_t number = 0x1234;
    uint8_t blob[30];
    for (int i = 0; i < 30; ++i)
        blob[i] = static_cast<uint8_t>(i);
    // The size is in bytes and includes the terminator: six characters of two bytes make 12.
    CHECK(RegSetValueExW(key, u"Text", 0, ceapi::kRegString, text, sizeof text) == 0);
    CHECK(RegSetValueExW(key, u"Number", 0, ceapi::kRegDword, &number, 4) == 0);
    CHECK(RegSetValueExW(key, u"Blob", 0, ceapi::kRegBinary, blob, sizeof blob) == 0);

    uint32_t type = 0, size = 0;
    // The value was set as "Text" and is asked for as "text", so lookup must ignore case. A null
    // data pointer asks for type and size only.
    CHECK(RegQueryValueExW(key, u"text", nullptr, &type, nullptr, &size) == 0);
    CHECK(type == ceapi::kRegString && size == sizeof text);
    char16_t small[3];
    // Three characters are 6 bytes, too few for 12. The call must fail and still report the size
    // needed.
    size = sizeof small;
    CHECK(RegQueryValueExW(key, u"Text", nullptr, &type, small, &size) == ceapi::kErrorMoreData);
    CHECK(size == sizeof text);
    char16_t back[16];
    size = sizeof back;
    CHECK(RegQueryValueExW(key, u"Text", nullptr, &type, back, &size) == 0);
    CHECK(std::u16string(back) == u"hello");

    // Values enumerate in the order they were set.
    const char16_t* expected[] = {u"Text", u"Number", u"Blob"};
    for (uint32_t i = 0; i < 3; ++i) {
        char16_t name[32];
        uint32_t nameLength = 32;
        CHECK(RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, nullptr) == 0);
        CHECK(std::u16string(name) == expected[i]);
    }
    char16_t name[32];
    uint32_t nameLength = 32;
    // Index 3 is one past the last value; 259 means no more items.
    CHECK(RegEnumValueW(key, 3, name, &nameLength, nullptr, nullptr, nullptr, nullptr) == 259);
    uint32_t values = 0, longestName = 0, largest = 0;
    CHECK(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                           &longestName, &largest, nullptr, nullptr) == 0);
    // The longest name is "Number" with 6 characters, not counting a terminator, and the largest
    // value is the 30-byte blob.
    CHECK(values == 3 && longestName == 6 && largest == 30);
    CHECK(RegCloseKey(key) == 0);
    CHECK(RegFlushKey(kMachine) == 0);
    // The platform name the device information record reports.
    CHECK(RegOpenKeyExW(kMachine, u"Platform", 0, 0, &key) == 0);
    size = sizeof back * 4;
    char16_t platform[64];
    size = sizeof platform;
    CHECK(RegQueryValueExW(key, u"Name", nullptr, &type, platform, &size) == 0);
    CHECK(std::u16string(platform) == u"Norvane Quillon Platform");
    RegCloseKey(key);
    // 2 means file not found, which is also the answer for a missing key.
    CHECK(RegOpenKeyExW(kMachine, u"Software\\Nowhere", 0, 0, &key) == 2);
    return 0;
}

// Returns the names that match, in the order the device lists them, or an empty list when the
// search cannot start. The mode chooses between plain names, directories and devices.
std::vector<std::u16string> search(const char16_t* pattern, int mode) {
    std::vector<std::u16string> names;
    ceapi::FindData data{};
    ceapi::Handle search =
        FindFirstFileExW(pattern, ceapi::kFindInfoStandard, &data, mode, nullptr, 0);
    if (search == ceapi::kInvalidHandle)
        return names;
    // The first call has already filled in one entry, so the name is taken before asking for the
    // next.
    do
        names.emplace_back(data.fileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    return names;
}

bool has(const std::vector<std::u16string>& names, std::u16string_view name) {
    for (const auto& n : names) {
        if (n == name)
            return true;
    }
    return false;
}

// Starts on a device without \Temp, since CreateDirectoryW fails for a folder that exists.
int filesScenario() {
    CHECK(CreateDirectoryW(u"\\Temp", nullptr));
    ceapi::Handle file = CreateFileW(u"\\temp\\Note.txt", ceapi::kGenericWrite, 0, nullptr,
                                     ceapi::kCreateAlways, 0, 0);
    CHECK(file != ceapi::kInvalidHandle);
    uint32_t done = 0;
    CHECK(WriteFile(file, "hello device", 12, &done, nullptr) && done == 12);
    CHECK(CloseHandle(file));
    // The path differs in case from the one that created the file, so opening must ignore case.
    // The search below must still show the name as first written, "Note.txt".
    file = CreateFileW(u"\\TEMP\\NOTE.TXT", ceapi::kGenericRead, 0, nullptr, ceapi::kOpenExisting,
                       0, 0);
    CHECK(file != ceapi::kInvalidHandle);
    CHECK(GetFileSize(file, nullptr) == 12);
    // Skipping 6 of the 12 bytes leaves "device". The read asks for 16 and succeeds with the 6
    // that remain, and the zeroed buffer supplies the terminator.
    CHECK(SetFilePointer(file, 6, nullptr, ceapi::kFileBegin) == 6);
    char text[16] = {};
    CHECK(ReadFile(file, text, sizeof text, &done, nullptr) && done == 6);
    CHECK(std::string(text) == "device");
    CloseHandle(file);

    CHECK(search(u"\\Temp\\*.txt", ceapi::kFindNameMatch) ==
          std::vector<std::u16string>{u"Note.txt"});
    auto folders = search(u"\\*", ceapi::kFindDirectoriesOnly);
    CHECK(has(folders, u"Temp") && has(folders, u"windows") && !has(folders, u"readme.txt"));
    // This mode lists device names in place of files, although the pattern looks like a path.
    auto devices = search(u"\\*", ceapi::kFindDevices);
    CHECK(has(devices, u"PWR1:") && has(devices, u"COM1:"));
    CHECK(has(search(u"\\windows\\*.dll", ceapi::kFindNameMatch), u"coredll.dll"));

    CHECK((GetFileAttributesW(u"\\readme.txt") & 0x40) != 0); // in ROM
    // A ROM file cannot be opened for writing; the error is 5, access denied.
    CHECK(CreateFileW(u"\\windows\\coredll.dll", ceapi::kGenericWrite, 0, nullptr,
                      ceapi::kOpenExisting, 0, 0) == ceapi::kInvalidHandle);
    CHECK(GetLastError() == 5);
    // A path that climbs above the device's root must not open anything.
    CHECK(CreateFileW(u"\\..\\etc\\passwd", ceapi::kGenericRead, 0, nullptr, ceapi::kOpenExisting,
                      0, 0) == ceapi::kInvalidHandle);
    CHECK(FindFirstFileExW(u"\\Temp\\*.none", ceapi::kFindInfoStandard, nullptr, 0, nullptr, 0) ==
          ceapi::kInvalidHandle);
    CHECK(DeleteFileW(u"\\Temp\\note.txt"));
    return 0;
}

// The Active key whose "Name" is the given device name, or empty.
std::u16string activeKeyNamed(std::u16string_view deviceName, uint32_t* handle) {
    ceapi::Key active = 0;
    if (RegOpenKeyExW(kMachine, u"Drivers\\Active", 0, 0, &active) != 0)
        return {};
    std::u16string found;
    // The loop ends when enumeration fails, normally after the last key. It does not stop at a
    // match, so a later key with the same name would replace an earlier one.
    for (uint32_t i = 0;; ++i) {
        char16_t name[16];
        uint32_t length = 16;
        if (RegEnumKeyExW(active, i, name, &length, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        ceapi::Key key = 0;
        if (RegOpenKeyExW(active, name, 0, 0, &key) != 0)
            continue;
        char16_t value[32];
        uint32_t size = sizeof value, type = 0;
        if (RegQueryValueExW(key, u"Name", nullptr, &type, value, &size) == 0 &&
            value == deviceName) {
            // The caller's handle is written only on a match and otherwise keeps its value. The
            // size is reset to 4 because the query above left the name's length in it.
            found = name;
            size = 4;
            RegQueryValueExW(key, u"Hnd", nullptr, &type, handle, &size);
        }
        RegCloseKey(key);
    }
    RegCloseKey(active);
    return found;
}

// Follows GPS1: from absent to loaded and back. While it is loaded, the Active key must hold the
// same handle that ActivateDeviceEx returned, and the device search must list the name.
int driversScenario() {
    uint32_t handle = 0;
    CHECK(activeKeyNamed(u"GPS1:", &handle).empty()); // marked not to load at boot
    ceapi::Handle device = ActivateDeviceEx(u"Drivers\\BuiltIn\\GPS", nullptr, 0, nullptr);
    CHECK(device != 0);
    CHECK(!activeKeyNamed(u"GPS1:", &handle).empty() && handle == device);
    CHECK(has(search(u"\\*", ceapi::kFindDevices), u"GPS1:"));
    CHECK(DeactivateDevice(device));
    CHECK(activeKeyNamed(u"GPS1:", &handle).empty());
    // The first call used up the handle, so the second fails with 6, invalid handle.
    CHECK(!DeactivateDevice(device) && GetLastError() == 6);
    CHECK(ActivateDeviceEx(u"Drivers\\BuiltIn\\Missing", nullptr, 0, nullptr) == 0);
    return 0;
}

// Callback for EnumWindows. The list argument carries a pointer to the vector, and the result 1
// asks for the next window, where 0 would end the enumeration.
int collect(ceapi::Window window, intptr_t list) {
    reinterpret_cast<std::vector<ceapi::Window>*>(list)->push_back(window);
    return 1;
}

// Collects the top-level windows front first. The local vector can be passed by address because
// EnumWindows makes its callbacks before it returns.
std::vector<ceapi::Window> topLevel() {
    std::vector<ceapi::Window> windows;
    EnumWindows(collect, reinterpret_cast<intptr_t>(&windows));
    return windows;
}

// Depends on a fixed starting desktop: five top-level windows with the calculator in front. The
// handles are taken once, so the indices below keep meaning the starting order after the stacking
// changes.
int windowsScenario() {
    auto windows = topLevel();
    CHECK(windows.size() == 5);
    ceapi::Window calculator = windows[0];
    char16_t text[256];
    // The capacity is in characters, and the result leaves out the terminator: "Calculator" gives
    // 10.
    CHECK(SendMessageW(calculator, ceapi::kWmGetText, 256, reinterpret_cast<intptr_t>(text)) == 10);
    CHECK(std::u16string(text) == u"Calculator");
    // The style has its top bit set and is negative as a signed long, hence the cast before
    // comparing.
    CHECK(static_cast<uint32_t>(GetWindowLongW(calculator, ceapi::kGwlStyle)) == 0x90C00000u);
    CHECK(GetClassNameW(calculator, text, 256) == 7 && std::u16string(text) == u"SciCalc");
    ceapi::Window display = GetWindow(calculator, ceapi::kGwChild);
    CHECK(GetWindowTextW(display, text, 256) > 0 && std::u16string(text) == u"355/113 = 3.14159");
    // Two steps on from the display must still find a window, so the calculator needs at least
    // three children.
    CHECK(GetWindow(GetWindow(display, ceapi::kGwHwndNext), ceapi::kGwHwndNext) != 0);
    ceapi::Rect rect{};
    CHECK(GetWindowRect(calculator, &rect) && rect.left == 20 && rect.bottom == 270);
    // The window rectangle is in screen coordinates, while the client rectangle starts at zero, so
    // its right edge is the client width.
    CHECK(GetClientRect(calculator, &rect) && rect.right == 198);
    uint32_t process = 0;
    CHECK(GetWindowThreadProcessId(calculator, &process) != 0 && process != 0);
    CHECK(IsWindowVisible(calculator) && !IsWindowVisible(windows[2])); // the hidden inbox
    CHECK(BringWindowToTop(windows[1]) && topLevel()[0] == windows[1]);
    CHECK(GetSystemMetrics(ceapi::kSmCxScreen) == 240 &&
          GetSystemMetrics(ceapi::kSmCyScreen) == 320);
    // Closing the calculator's main window ends the calculator.
    CHECK(PostMessageW(calculator, ceapi::kWmClose, 0, 0));
    // The display is a child of the calculator and must vanish with it.
    CHECK(!IsWindow(calculator) && !IsWindow(display));
    // 0 could also be a real style, so the error code 1400, invalid window handle, is what proves
    // the failure.
    CHECK(GetWindowLongW(calculator, ceapi::kGwlStyle) == 0 && GetLastError() == 1400);
    return 0;
}

// The capture as the agent makes it, written to "\capture.bmp".
int captureScenario() {
    int width = GetSystemMetrics(ceapi::kSmCxScreen), height = GetSystemMetrics(ceapi::kSmCyScreen);
    ceapi::DeviceContext screen = GetDC(0);
    CHECK(screen != 0);
    int depth = GetDeviceCaps(screen, ceapi::kCapsBitsPixel);
    CHECK(depth == 8 || depth == 16);
    ceapi::BitmapInfo info{};
    info.header = {40, width, height, 1, static_cast<uint16_t>(depth), 0, 0, 0, 0, 0, 0};
    // Room in the colour table: 256 entries at 8 bpp, or 16 at 16 bpp, where the first three hold
    // the colour masks.
    uint32_t colours = 16;
    if (depth == 8) {
        colours = 256;
        CHECK(GetDeviceCaps(screen, ceapi::kCapsNumColors) == 256);
        for (uint32_t i = 0; i < 256; ++i) {
            ceapi::PaletteEntry entry{};
            CHECK(GetSystemPaletteEntries(screen, i, 1, &entry) == 1);
            // Palette entries come as red, green, blue, but a bitmap's colour table wants blue in
            // the lowest byte, so the channels are put together again by hand.
            info.colors[i] =
                entry.blue | (entry.green << 8) | (entry.red << 16) | (uint32_t{entry.flags} << 24);
        }
    } else {
        // The masks declare five bits for each colour: red in bits 10 to 14, green in 5 to 9 and
        // blue in 0 to 4.
        info.header.compression = ceapi::kBiBitFields;
        info.colors[0] = 0x7C00;
        info.colors[1] = 0x03E0;
        info.colors[2] = 0x001F;
    }
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap, so it must be copied into the image before
    // DeleteObject below.
    ceapi::GdiObject bitmap = CreateDIBSection(screen, &info, ceapi::kDibRgbColors, &bits, 0, 0);
    CHECK(bitmap != 0 && bits != nullptr);
    ceapi::DeviceContext memory = CreateCompatibleDC(screen);
    // The old object is kept so that it can be selected again later; a bitmap still selected into
    // a context cannot be deleted.
    ceapi::GdiObject previous = SelectObject(memory, bitmap);
    CHECK(previous != 0);
    CHECK(BitBlt(memory, 0, 0, width, height, screen, 0, 0, ceapi::kSrcCopy));
    // Counts no row padding, so a row must already be a multiple of four bytes. At 240 pixels it
    // is 480 bytes at 16 bpp and 240 at 8 bpp.
    uint32_t pixelBytes = static_cast<uint32_t>(depth) * width * height / 8;
    // The file header takes 14 bytes and the info header 40, which makes 54. The pixels then start
    // at 54 + 64 = 118 for 16 bpp or 54 + 1024 = 1078 for 8 bpp.
    uint32_t offset = 54 + 4 * colours;
    std::vector<uint8_t> image(offset + pixelBytes, 0);
    // Copies bytes because the header fields at 2 and 10 are not aligned to four.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
    image[0] = 'B';
    image[1] = 'M';
    put32(2, static_cast<uint32_t>(image.size()));
    put32(10, offset);
    std::memcpy(&image[14], &info.header, 40);
    std::memcpy(&image[54], info.colors, 4 * colours);
    std::memcpy(&image[offset], bits, pixelBytes);
    SelectObject(memory, previous);
    CHECK(DeleteDC(memory) && ReleaseDC(0, screen) && DeleteObject(bitmap));
    ceapi::Handle file =
        CreateFileW(u"\\capture.bmp", ceapi::kGenericWrite, 0, nullptr, ceapi::kCreateAlways, 0, 0);
    uint32_t done = 0;
    CHECK(WriteFile(file, image.data(), static_cast<uint32_t>(image.size()), &done, nullptr));
    CHECK(done == image.size());
    CloseHandle(file);
    return 0;
}

int inputScenario() {
    ceapi::InputEvent events[3] = {};
    events[0].type = ceapi::kInputMouse;
    // A relative move, 15 to the right and 25 up; the key events after it press and release the
    // same key.
    events[0].mouse = {15, -25, 0, 0x0001, 0, 0};
    events[1].type = ceapi::kInputKeyboard;
    events[1].keyboard = {0x41, 0x1E, 0, 0, 0, {0, 0}};
    events[2].type = ceapi::kInputKeyboard;
    events[2].keyboard = {0x41, 0x1E, ceapi::kKeyEventKeyUp, 0, 0, {0, 0}};
    CHECK(SendInput(3, events, sizeof(ceapi::InputEvent)) == 3);
    // The size argument must equal the size of InputEvent. With 24 no event is sent and the error
    // is 87.
    CHECK(SendInput(1, events, 24) == 0 && GetLastError() == 87);
    ceapi::Cursor arrow = LoadCursorW(0, ceapi::kIdcArrow);
    // SetCursor returns the cursor it replaces: none at first, then the arrow. The scenario
    // therefore needs a start without a cursor.
    CHECK(arrow != 0 && SetCursor(arrow) == 0 && SetCursor(0) == arrow);
    // ShowCursor returns its display counter after the change, so from 0 it goes to 1 and back.
    CHECK(ShowCursor(1) == 1 && ShowCursor(0) == 0);
    return 0;
}

int boardScenario() {
    ceapi::Handle power = CreateFileW(u"PWR1:", ceapi::kGenericRead | ceapi::kGenericWrite, 0,
                                      nullptr, ceapi::kOpenExisting, 0, 0);
    CHECK(power != ceapi::kInvalidHandle);
    uint8_t lcd = 13;
    CHECK(DeviceIoControl(power, 0x0F, &lcd, 0, nullptr, 0, nullptr, nullptr));
    CHECK(DeviceIoControl(power, 0x12, nullptr, 0, nullptr, 0, nullptr, nullptr));
    CHECK(CloseHandle(power));
    // The same request worked before CloseHandle, so only the closed handle can make it fail.
    CHECK(!DeviceIoControl(power, 0x0F, &lcd, 0, nullptr, 0, nullptr, nullptr));

    std::vector<uint8_t> loader(0x40000);
    // Mixing in i >> 8 makes neighbouring 256-byte blocks differ; byte 0x0102 becomes 0x02 ^ 0x01
    // = 3.
    for (size_t i = 0; i < loader.size(); ++i)
        loader[i] = static_cast<uint8_t>(i ^ (i >> 8));
    uint32_t returned = 0;
    NKDbgPrintfW(u"Kinglet: downloading %s image for upgrading....\r\n", u"loader");
    // The result is kept so that the debug line about success or failure goes out before CHECK can
    // end the scenario.
    int flashed = KernelIoControl(0x01010C88, loader.data(), 0x40000, nullptr, 0, &returned);
    NKDbgPrintfW(u"Kinglet: upgrading %s %s.\r\n", u"loader", flashed ? u"success" : u"failed");
    CHECK(flashed);
    // A short image is refused. As the flash is compared with the full image afterwards, this also
    // shows that the refused call left it alone.
    CHECK(!KernelIoControl(0x01010C88, loader.data(), 0x100, nullptr, 0, &returned));

    // Physical memory as the physical read maps it: the loader at 0 and the
    // variables at 0x40000, with the loader's checksum.
    ceapi::Address window = VirtualAlloc(0, 0x80000, ceapi::kMemReserve, ceapi::kPageNoAccess);
    CHECK(window != 0);
    // The reservation only sets addresses aside; this call maps physical memory from 0 into them,
    // read-only. The length 0x80000 covers the loader's 0x40000 bytes and the variables behind it.
    CHECK(VirtualCopy(window, 0, 0x80000,
                      ceapi::kPageReadOnly | ceapi::kPageNoCache | ceapi::kPagePhysical));
    std::vector<uint8_t> read(0x40000);
    CHECK(CeCopyFromDevice(read.data(), window, 0x40000));
    CHECK(read == loader);
    uint8_t variables[320];
    CHECK(CeCopyFromDevice(variables, window + 0x40000, 320));
    uint32_t loaderCrc = 0;
    // The loader's checksum lies 32 bytes into the variables.
    std::memcpy(&loaderCrc, variables + 32, 4);
    CHECK(loaderCrc == crc32(loader.data(), loader.size()));
    uint8_t block[320] = {};
    CHECK(KernelIoControl(0x01010C80, nullptr, 0, block, 320, &returned) && returned == 320);
    // The kernel control and the physical read must give the same 320 bytes.
    CHECK(std::memcmp(block, variables, 320) == 0);
    VirtualFree(window, 0, ceapi::kMemRelease);
    CHECK(!KernelIoControl(0x01010FFF, nullptr, 0, nullptr, 0, nullptr) && GetLastError() == 50);
    return 0;
}

int networkScenario() {
    // The routines are looked up by name at run time, so the library has to stay loaded until the
    // last call through these pointers.
    ceapi::Handle library = LoadLibraryW(ceapi::kIpHelperLibraryName);
    CHECK(library != 0);
    auto info = reinterpret_cast<ceapi::GetAdaptersInfoRoutine>(
        GetProcAddressW(library, u"GetAdaptersInfo"));
    auto params = reinterpret_cast<ceapi::GetNetworkParamsRoutine>(
        GetProcAddressW(library, u"GetNetworkParams"));
    auto addresses = reinterpret_cast<ceapi::GetAdaptersAddressesRoutine>(
        GetProcAddressW(library, u"GetAdaptersAddresses"));
    CHECK(info && params && addresses);
    uint32_t size = 0;
    // Asking with no buffer gives 111, buffer too small, and the size to allocate. The other two
    // routines are called in the same two steps.
    CHECK(addresses(0, 6, nullptr, nullptr, &size) == 111 && size > 0);
    std::vector<uint8_t> buffer(size);
    CHECK(addresses(0, 6, nullptr, buffer.data(), &size) == 0);
    size = 0;
    // Two adapters at 640 bytes for each record.
    CHECK(info(nullptr, &size) == 111 && size == 2 * 640);
    buffer.assign(size, 0);
    CHECK(info(buffer.data(), &size) == 0);
    // In the first record the adapter name follows two 4-byte fields, at offset 8, and the text of
    // its first address is at 432.
    CHECK(std::string(reinterpret_cast<char*>(&buffer[8])) == "SMSC91C1");
    CHECK(std::string(reinterpret_cast<char*>(&buffer[432])) == "192.168.0.40");
    size = 0;
    // 584 is the size of the fixed part, so a longer answer is allowed. The host name is its first
    // field.
    CHECK(params(nullptr, &size) == 111 && size >= 584);
    buffer.assign(size, 0);
    CHECK(params(buffer.data(), &size) == 0);
    CHECK(std::string(reinterpret_cast<char*>(&buffer[0])) == "Quillon");
    CHECK(FreeLibrary(library));
    return 0;
}

// The module comes from the command line as a hex number and must name a loaded module. kZoneQuery
// reads the mask without changing it.
int zonesScenario(uint32_t module) {
    ceapi::DebugZoneInfo info{};
    CHECK(SetDbgZone(0, module, 0, ceapi::kZoneQuery, &info));
    CHECK(info.moduleName[0] != 0);
    uint32_t old = info.zoneMask;
    // Flipping bits 0 and 2 gives a mask that differs from the old one whatever that was, for
    // example 0x3 becomes 0x6.
    CHECK(SetDbgZone(0, module, 0, old ^ 0x5, nullptr));
    CHECK(SetDbgZone(0, module, 0, ceapi::kZoneQuery, &info) && info.zoneMask == (old ^ 0x5));
    // A process id with no module is refused with 87.
    CHECK(!SetDbgZone(GetCurrentProcessId(), 0, 0, ceapi::kZoneQuery, &info) &&
          GetLastError() == 87);
    return 0;
}

// Sets a state by its flags alone, with no name, and expects the same flags back. An unknown state
// name must fail with 87.
int powerScenario() {
    CHECK(SetSystemPowerState(nullptr, 0x00200000, 0x1000) == 0);
    uint32_t flags = 0;
    char16_t name[16];
    CHECK(GetSystemPowerState(name, 16, &flags) == 0 && flags == 0x00200000);
    CHECK(SetSystemPowerState(u"Hibernate", 0, 0) == 87);
    return 0;
}

} // namespace

CE_PROGRAM_ENTRY(commandLine) {
    std::u16string_view line(commandLine);
    std::u16string scenario = word(line, 0);
    if (scenario == u"registry")
        return registryScenario();
    if (scenario == u"files")
        return filesScenario();
    if (scenario == u"drivers")
        return driversScenario();
    if (scenario == u"windows")
        return windowsScenario();
    if (scenario == u"capture")
        return captureScenario();
    if (scenario == u"input")
        return inputScenario();
    if (scenario == u"board")
        return boardScenario();
    if (scenario == u"network")
        return networkScenario();
    if (scenario == u"zones")
        return zonesScenario(parseHex(word(line, 1)));
    if (scenario == u"power")
        return powerScenario();
    return 1;
}
