#include "bitmap_pixels.h"
#include "kinglet/emulator/services/display/gdi.h"
#include "kinglet/emulator/services/display/png_writer.h"
#include "kinglet/emulator/services/json_values.h"
#include "kinglet/emulator/services/windows/window_profile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace kinglet::emulator {
namespace {

constexpr uint32_t kNotesProcess = 0x00A2;
constexpr uint32_t kShellProcess = 0x0042;

// A small device desktop: the notes application in front (caption, an edit
// and a button), a settings window behind it, the taskbar with its button.
constexpr const char* kWindowsJson = R"({"windows": [
  {"handle": "0x7C001000", "class": "NotesMain", "text": "Kinglet Notes", "process": "notes.exe",
   "style": "0x90C00000", "main": true, "rect": [10, 30, 230, 200], "background": "#FFFFFF",
   "windowProc": "0x00011234", "id": 7, "userData": "0xABCD", "classStyle": 3,
   "classIcon": "0x00C0FFEE", "classCursor": "0x00B0B0B0",
   "children": [
     {"handle": "0x7C001010", "class": "Edit", "text": "Hello, device", "style": "0x50800000",
      "rect": [16, 50, 224, 70],
      "children": [{"handle": "0x7C001018", "class": "Static", "text": "", "style": "0x50000000",
                    "rect": [18, 52, 20, 54]}]},
     {"handle": "0x7C001020", "class": "Button", "text": "OK", "style": "0x50000000",
      "rect": [150, 170, 220, 192], "background": "#C0C0C0"}]},
  {"handle": "0x7C002000", "class": "Dialog", "text": "Settings", "process": "explorer.exe",
   "style": "0x90C00000", "rect": [40, 80, 200, 260], "background": "#C0C0C0"},
  {"handle": "0x7C003000", "class": "HHTaskBar", "text": "", "process": "explorer.exe",
   "style": "0x90000000", "rect": [0, 294, 240, 320], "background": "#C0C0C0",
   "children": [{"handle": "0x7C003010", "class": "Button", "text": "Start", "style": "0x50000000",
                 "rect": [2, 297, 50, 317], "background": "#C0C0C0"}]}
]})";

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loader reads from a path, so the text goes through a short-lived file that is
        // removed once it has been loaded.
        auto file = std::filesystem::temp_directory_path() /
                    ("kinglet-windows-" + std::to_string(::getpid()) + ".json");
        std::ofstream(file) << kWindowsJson;
        loadWindowProfile(m_windows, file,
                          [](const std::string& process,
                             uint32_t thread) -> std::optional<std::pair<uint32_t, uint32_t>> {
                              // Turns a process name and a thread number into a process id and a
                              // thread id. The JSON names no thread, and the edit control's owner
                              // is later expected to be 0x00A3, which is thread number 0.
                              if (process == "notes.exe")
                                  return std::pair{kNotesProcess, 0x00A3u + thread};
                              if (process == "explorer.exe")
                                  return std::pair{kShellProcess, 0x0043u + thread};
                              return std::nullopt;
                          });
        std::filesystem::remove(file);
        m_windows.setApplicationEndHandler(
            [this](uint32_t process) { m_ended.push_back(process); });
    }

    DeviceLog m_log;
    WindowManager m_windows{m_log};
    std::vector<uint32_t> m_ended;
};

// A windows.json that is valid JSON but no object is refused like any other
// malformed file, both at boot and for a program started later.
TEST(WindowProfile, AFileThatIsNoObjectIsRefused) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("kinglet-windows-" + std::to_string(::getpid()) + "-not-object.json");
    const OwnerResolver owners = [](const std::string&, uint32_t) {
        return std::optional<std::pair<uint32_t, uint32_t>>{};
    };
    for (const char* text : {"1", "[]", "[{\"rect\": [0, 0, 1, 1]}]", "\"windows\"", "true"}) {
        SCOPED_TRACE(text);
        std::ofstream(file) << text;
        DeviceLog log;
        WindowManager windows(log);
        EXPECT_THROW(loadWindowProfile(windows, file, owners), ServiceDataError);
        EXPECT_THROW(loadProgramWindows(windows, file, "notes.exe", owners), ServiceDataError);
        EXPECT_TRUE(windows.topLevelWindows().empty());
    }
    std::filesystem::remove(file);
}

TEST_F(WindowsTest, EnumerationAndWalksFollowZOrder) {
    // The order in the JSON is the order from front to back.
    EXPECT_EQ(m_windows.topLevelWindows(),
              (std::vector<uint32_t>{0x7C001000, 0x7C002000, 0x7C003000}));
    // First child, then its siblings: parent, child, grandchild, child's next sibling.
    EXPECT_EQ(m_windows.related(0x7C001000, ceapi::kGwChild), 0x7C001010u);
    EXPECT_EQ(m_windows.related(0x7C001010, ceapi::kGwChild), 0x7C001018u);
    EXPECT_EQ(m_windows.related(0x7C001010, ceapi::kGwHwndNext), 0x7C001020u);
    // The end of the sibling list gives 0, as does asking for the child of a window that has none.
    EXPECT_EQ(m_windows.related(0x7C001020, ceapi::kGwHwndNext), 0u);
    EXPECT_EQ(m_windows.related(0x7C001020, ceapi::kGwHwndFirst), 0x7C001010u);
    EXPECT_EQ(m_windows.related(0x7C002000, ceapi::kGwChild), 0u);

    // Naming a button raises the top-level window it sits in, here the taskbar. The other two keep
    // their order behind it.
    EXPECT_TRUE(m_windows.bringToTop(0x7C003010));
    EXPECT_EQ(m_windows.topLevelWindows(),
              (std::vector<uint32_t>{0x7C003000, 0x7C001000, 0x7C002000}));
    EXPECT_EQ(m_windows.foreground(), 0x7C003000u);
    EXPECT_TRUE(m_log.contains("windows: window 0x7C003010 brought to the top"));
}

TEST_F(WindowsTest, TextValuesRectanglesAndOwners) {
    char16_t buffer[256];
    EXPECT_EQ(
        m_windows.send(0x7C001000, ceapi::kWmGetText, 256, reinterpret_cast<intptr_t>(buffer)), 13);
    EXPECT_EQ(std::u16string(buffer), u"Kinglet Notes");
    // The size counts the terminator, so a buffer of 5 takes "King" and a zero. The result counts
    // the characters without the terminator.
    EXPECT_EQ(m_windows.send(0x7C001000, ceapi::kWmGetText, 5, reinterpret_cast<intptr_t>(buffer)),
              4);
    EXPECT_EQ(std::u16string(buffer), u"King");

    // Values are signed 32-bit numbers, so a style with its top bit set has to be cast for the
    // comparison.
    struct Value {
        int index;
        int32_t expected;
    } values[] = {{ceapi::kGwlWndProc, 0x11234},
                  {ceapi::kGwlStyle, static_cast<int32_t>(0x90C00000)},
                  {ceapi::kGwlExStyle, 0},
                  {ceapi::kGwlId, 7},
                  {ceapi::kGwlUserData, 0xABCD}};
    for (const auto& v : values)
        EXPECT_EQ(m_windows.windowValue(0x7C001000, v.index), v.expected) << v.index;
    EXPECT_EQ(m_windows.classValue(0x7C001000, ceapi::kGclStyle), 3u);
    EXPECT_EQ(m_windows.classValue(0x7C001000, ceapi::kGclIcon), 0x00C0FFEEu);
    EXPECT_EQ(m_windows.classValue(0x7C001000, ceapi::kGclCursor), 0x00B0B0B0u);
    // An unknown index or window gives an empty result instead of 0, because 0 is a real value, as
    // the extended style above shows.
    EXPECT_FALSE(m_windows.windowValue(0x7C001000, -99));
    EXPECT_FALSE(m_windows.windowValue(0x1234, ceapi::kGwlStyle));

    // Border 1 on each side and the caption above the client area.
    auto client = m_windows.clientRect(0x7C001000);
    // The window is 230 - 10 = 220 wide and loses one pixel on each side. Its height is 200 - 30 =
    // 170.
    EXPECT_EQ(client.right, 218);
    EXPECT_EQ(client.bottom, 170 - 2 - kCaptionHeight);
    auto edit = m_windows.describe(0x7C001010);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->processId, kNotesProcess); // children belong to their parent's owner
    EXPECT_EQ(edit->threadId, 0x00A3u);
    // The point lies inside the edit control but outside the tiny static inside it, which spans 18
    // to 20 by 52 to 54. The deepest window that contains the point wins.
    EXPECT_EQ(m_windows.windowAt(20, 60), 0x7C001010u);
    EXPECT_EQ(m_windows.windowAt(5, 5), 0u);
}

TEST_F(WindowsTest, CloseDestroysTheTreeAndEndsTheApplicationOfAMainWindow) {
    // An ordinary message stays in the inbox until it is read, unlike the close message below.
    EXPECT_TRUE(m_windows.post(0x7C002000, 0x0111, 5, 0));
    ASSERT_EQ(m_windows.inbox(0x7C002000).size(), 1u);
    EXPECT_EQ(m_windows.inbox(0x7C002000)[0].message, 0x0111u);

    m_windows.send(0x7C002000, ceapi::kWmClose, 0, 0); // not a main window
    EXPECT_TRUE(m_ended.empty());
    // The close takes effect before post returns, so the window and its descendants are already
    // gone at the next check.
    EXPECT_TRUE(m_windows.post(0x7C001000, ceapi::kWmClose, 0, 0));
    EXPECT_EQ(m_ended, std::vector<uint32_t>{kNotesProcess});
    EXPECT_FALSE(m_windows.isWindow(0x7C001000));
    EXPECT_FALSE(m_windows.isWindow(0x7C001018));
    EXPECT_EQ(m_windows.topLevelWindows(), std::vector<uint32_t>{0x7C003000});
    EXPECT_TRUE(m_log.contains("windows: window 0x7C001000 \"Kinglet Notes\" closed"));
    EXPECT_FALSE(m_windows.post(0x7C001000, ceapi::kWmClose, 0, 0));
}

// The capture as a device program performs it: screen context, depth and
// palette, a section bitmap, a compatible context and the block copy; the
// result is the bitmap file's bytes.
std::vector<uint8_t> captureScreen(Gdi& gdi, int width, int height) {
    uint32_t screenContext = gdi.getDC(0);
    int depth = gdi.deviceCaps(screenContext, ceapi::kCapsBitsPixel).value_or(0);
    ceapi::BitmapInfo info{};
    // 40 is the size of this header in bytes and 1 the number of planes. A positive height means
    // that the rows are stored from the bottom up.
    info.header = {40, width, height, 1, static_cast<uint16_t>(depth), 0, 0, 0, 0, 0, 0};
    uint32_t colours = 0;
    if (depth == 8) {
        colours = 256;
        ceapi::PaletteEntry palette[256];
        EXPECT_EQ(gdi.systemPaletteEntries(screenContext, 0, 256, palette), 256u);
        for (int i = 0; i < 256; ++i) {
            // A bitmap's colour table has blue in the lowest byte: red 0x12, green 0x34 and blue
            // 0x56 become 0x00123456.
            info.colors[i] = palette[i].blue | (palette[i].green << 8) | (palette[i].red << 16) |
                             (uint32_t{palette[i].flags} << 24);
        }
    } else if (depth == 16) {
        // Three masks are filled in, but room is kept for 16 entries, so the pixels begin at 54 +
        // 64 = 118. The masks give five bits each to red, green and blue.
        colours = 16;
        info.header.compression = ceapi::kBiBitFields;
        info.colors[0] = 0x7C00;
        info.colors[1] = 0x03E0;
        info.colors[2] = 0x001F;
    } else {
        // Other depths are not captured; the context is given back first and the empty result
        // tells the caller.
        gdi.releaseDC(screenContext);
        return {};
    }
    void* bits = nullptr;
    // The memory behind bits belongs to the bitmap, so it has to be copied out before the bitmap
    // is deleted.
    uint32_t bitmap = gdi.createDibSection(info, &bits);
    uint32_t memoryContext = gdi.createCompatibleDC(screenContext);
    uint32_t previous = gdi.selectObject(memoryContext, bitmap);
    EXPECT_TRUE(
        gdi.bitBlt(memoryContext, 0, 0, width, height, screenContext, 0, 0, ceapi::kSrcCopy));
    // At 16 bits this is 240 * 320 * 2 = 153600 bytes. Rows of 480 or 240 bytes are already
    // multiples of four, so no row padding has to be counted at this width.
    uint32_t pixelBytes = static_cast<uint32_t>(depth) * width * height / 8;
    uint32_t pixelOffset = 54 + 4 * colours;
    // Filled with zeros, so the header fields that are not written below read as 0.
    std::vector<uint8_t> file(pixelOffset + pixelBytes, 0);
    // Copying bytes avoids misaligned writes: the 32-bit file size, for one, starts at offset 2.
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, pixelOffset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, static_cast<uint16_t>(depth));
    put32(30, info.header.compression);
    std::memcpy(&file[54], info.colors, 4 * colours);
    std::memcpy(&file[pixelOffset], bits, pixelBytes);
    // The old object goes back first, because a bitmap that is still selected cannot be deleted.
    EXPECT_EQ(gdi.selectObject(memoryContext, previous), bitmap);
    EXPECT_TRUE(gdi.deleteDC(memoryContext));
    EXPECT_TRUE(gdi.releaseDC(screenContext));
    EXPECT_TRUE(gdi.deleteObject(bitmap));
    return file;
}

using testing::rgbFromBitmapFile;

Rgb at(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    // For x = 5 and y = 10 at a width of 240 the offset is (10 * 240 + 5) * 3 = 7215.
    const uint8_t* p = &rgb[(y * width + x) * 3];
    return {p[0], p[1], p[2]};
}

// Equal but for the precision of the depth (5 bits a channel at 16 bpp).
bool near(Rgb a, Rgb b) {
    // Five bits a channel give steps of about 8. A 128, for example, comes back as 132 at 16 bits.
    auto close = [](int x, int y) { return x - y < 8 && y - x < 8; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
}

TEST_F(WindowsTest, CapturedScreensLookLikeTheWindowTree) {
    std::filesystem::create_directories(KINGLET_TEST_OUTPUT_DIR);
    for (int depth : {16, 8}) {
        Screen screen(m_windows, 240, 320, depth);
        Gdi gdi(screen);
        auto file = captureScreen(gdi, 240, 320);
        ASSERT_EQ(file.size(), depth == 16 ? 14u + 40 + 64 + 153600 : 14u + 40 + 1024 + 76800);
        // Each context and bitmap made during the capture must have been released.
        EXPECT_EQ(gdi.liveObjects(), 0u);
        auto rgb = rgbFromBitmapFile(file, 240, 320);
        std::string stem =
            std::string(KINGLET_TEST_OUTPUT_DIR) + "/screen-" + std::to_string(depth);
        std::ofstream(stem + ".bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        ASSERT_TRUE(writePng(stem + ".png", 240, 320, rgb));

        EXPECT_TRUE(near(at(rgb, 240, 5, 10), {0, 128, 128})) << depth;      // desktop
        EXPECT_TRUE(near(at(rgb, 240, 100, 33), {0, 0, 128})) << depth;      // caption bar
        EXPECT_TRUE(near(at(rgb, 240, 10, 100), {0, 0, 0})) << depth;        // window border
        EXPECT_TRUE(near(at(rgb, 240, 100, 150), {255, 255, 255})) << depth; // client area
        // The caption's title is drawn in white on the bar.
        int inked = 0;
        // The box lies within the caption and holds 88 * 12 = 1056 pixels; each white one adds 1
        // to the count.
        for (int x = 12; x < 100; ++x) {
            for (int y = 32; y < 44; ++y)
                inked += near(at(rgb, 240, x, y), {255, 255, 255});
        }
        EXPECT_GT(inked, 60) << depth;
    }
}

TEST_F(WindowsTest, LcdOffBlanksTheScreenAndOtherDepthsAreNotCopied) {
    Screen screen(m_windows, 240, 320, 16);
    screen.setLcdOn(false);
    screen.withPixels([](const Framebuffer& fb) {
        // This point is on the caption bar, which is blue when the LCD is on, so black here shows
        // the blanking.
        EXPECT_EQ(fb.pixel(100, 33), (Rgb{0, 0, 0}));
        return 0;
    });
    screen.setLcdOn(true);
    screen.withPixels([](const Framebuffer& fb) {
        EXPECT_EQ(fb.pixel(100, 33), (Rgb{0, 0, 132}));
        return 0;
    });

    Screen deep(m_windows, 240, 320, 24);
    Gdi gdi(deep);
    EXPECT_TRUE(captureScreen(gdi, 240, 320).empty());
    uint32_t screenContext = gdi.getDC(0);
    EXPECT_EQ(gdi.deviceCaps(screenContext, ceapi::kCapsBitsPixel), 24);
    // A 24-bit screen has no palette, so no entries are returned and the null buffer goes with a
    // count of 0.
    EXPECT_EQ(gdi.systemPaletteEntries(screenContext, 0, 256, nullptr), 0u);
    ceapi::BitmapInfo info{};
    // The bitmap has 16 bits a pixel and the screen 24; the copy between them is refused, not
    // converted.
    info.header = {40, 240, 320, 1, 16, ceapi::kBiBitFields, 0, 0, 0, 0, 0};
    uint32_t bitmap = gdi.createDibSection(info, nullptr);
    uint32_t memoryContext = gdi.createCompatibleDC(screenContext);
    gdi.selectObject(memoryContext, bitmap);
    EXPECT_FALSE(gdi.bitBlt(memoryContext, 0, 0, 240, 320, screenContext, 0, 0, ceapi::kSrcCopy));
    EXPECT_FALSE(gdi.deleteObject(bitmap)); // still selected
}

} // namespace
} // namespace kinglet::emulator
