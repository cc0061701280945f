/*
 * Lets tests of the list actions see what an action asked for without carrying it out. The
 * request, prompt and window classes append a text to a public vector, and their answers come from
 * public fields that the test sets beforehand. RecordingMenu instead holds menu items as data, so
 * a test can read them after an action has changed them.
 */
#pragma once

#include <deque>
#include <gtest/gtest.h>
#include <kinglet/lists/actions/action_ports.h>
#include <kinglet/lists/actions/context_menus.h>
#include <kinglet/lists/actions/menu_popup.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Recording stand-ins for the program's side of the action ports.
namespace kinglet::lists::actions::testing {

// Each request as its name and arguments, e.g. "TerminateProcess 66".
class RecordingRequests : public IActionRequests {
public:
    bool TerminateProcess(uint32_t id) override { return Log("TerminateProcess", {id}); }
    bool CompactHeaps(uint32_t id) override { return Log("CompactHeaps", {id}); }
    bool LoadModule(uint32_t id, std::u16string_view path) override {
        // The path is kept apart from the log line, which holds just the numbers; the nth path
        // belongs to the nth LoadModule line.
        loadedPaths.emplace_back(path);
        return Log("LoadModule", {id});
    }
    bool TerminateThread(uint32_t id) override { return Log("TerminateThread", {id}); }
    bool SuspendThread(uint32_t id) override { return Log("SuspendThread", {id}); }
    bool ResumeThread(uint32_t id) override { return Log("ResumeThread", {id}); }
    bool SetThreadPriority(uint32_t id, uint32_t priority) override {
        return Log("SetThreadPriority", {id, priority});
    }
    bool UnloadModule(uint32_t id, uint32_t handle) override {
        return Log("UnloadModule", {id, handle});
    }
    bool BringWindowToTop(uint32_t window) override { return Log("BringWindowToTop", {window}); }
    bool PostMessage(uint32_t window, uint32_t message, uint32_t w, uint32_t l) override {
        return Log("PostMessage", {window, message, w, l});
    }

    std::vector<std::string> sent;
    std::vector<std::u16string> loadedPaths;
    // The result of the requests. With false the line is still logged, so a test can count failed
    // attempts.
    bool succeed = true;

private:
    // Values are written in decimal, so id 0x42 appears as 66 and expected strings must match
    // that.
    bool Log(const char* name, std::initializer_list<uint32_t> values) {
        std::string line = name;
        for (uint32_t value : values) {
            line += " " + std::to_string(value);
        }
        sent.push_back(line);
        return succeed;
    }
};

class RecordingPrompts : public IActionPrompts {
public:
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return answerYes;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::optional<std::u16string> InputText(const std::string& title,
                                            const std::string& label) override {
        inputs.push_back(title + "|" + label);
        return typed;
    }
    std::optional<std::u16string> LoadModulePath() override { return modulePath; }

    // Starts as No, so a test has to set it before an action that asks first can go through.
    bool answerYes = false;
    // An empty optional plays a cancelled input, which is not the same as an empty text.
    std::optional<std::u16string> typed;
    std::optional<std::u16string> modulePath;
    std::vector<std::string> questions, messages, inputs;
};

class RecordingWindows : public IInspectionWindows {
public:
    // Answers from the set, so erasing a value plays a window that was not built.
    bool Available(InspectionWindow window) const override { return available.count(window) > 0; }
    void OpenCallStack(std::span<const uint8_t> record) override {
        // Logs the record's length and not its content, e.g. "CallStack 824", which shows how many
        // bytes were handed over.
        opened.push_back("CallStack " + std::to_string(record.size()));
    }
    void OpenHeapMap(uint32_t processId) override {
        opened.push_back("HeapMap " + std::to_string(processId));
    }
    void OpenDebugZones(uint32_t kind, uint32_t target) override {
        opened.push_back("DebugZones " + std::to_string(kind) + " " + std::to_string(target));
    }
    void OpenPhysicalPages(uint32_t address, uint32_t size) override {
        opened.push_back("PhysicalPages " + std::to_string(address) + " " + std::to_string(size));
    }
    void OpenMemoryEditor(uint32_t processId, uint32_t address, uint32_t size) override {
        opened.push_back("MemoryEditor " + std::to_string(processId) + " " +
                         std::to_string(address) + " " + std::to_string(size));
    }

    // The five windows with an Open method above start as available; a test takes out those it
    // wants missing.
    std::set<InspectionWindow> available = {
        InspectionWindow::CallStack, InspectionWindow::HeapMap, InspectionWindow::DebugZones,
        InspectionWindow::PhysicalPages, InspectionWindow::MemoryEditor};
    std::vector<std::string> opened;
};

// A popup filled from an entry of menu 139, keeping each item's enabled state.
class RecordingMenu : public IMenuPopup {
public:
    struct Item {
        int id;
        std::string text;
        bool enabled = true;
        bool separator = false;
    };
    explicit RecordingMenu(const MenuEntry& popup) {
        for (const MenuEntry& entry : popup.entries) {
            // A nested popup gets -1 in place of an id. Its label is copied, its own entries are
            // not.
            items.push_back({entry.IsPopup() ? -1 : entry.id, std::string(entry.label)});
        }
    }
    int ItemCount() const override { return static_cast<int>(items.size()); }
    int ItemIdAt(int position) const override { return items.at(position).id; }
    void EnableItem(int id, bool enabled) override {
        // Goes through the whole list, so items that share an id change together; an unknown id
        // changes nothing.
        for (Item& item : items) {
            if (item.id == id) {
                item.enabled = enabled;
            }
        }
    }
    void RemoveAllItems() override { items.clear(); }
    void AppendDisabledText(int id, std::string_view text) override {
        items.push_back({id, std::string(text), false});
    }
    // Shares the id -1 with nested popups; the separator flag tells them apart.
    void AppendSeparator() override { items.push_back({-1, {}, false, true}); }

    bool Enabled(int id) const {
        for (const Item& item : items) {
            if (item.id == id) {
                return item.enabled;
            }
        }
        // An unknown id fails the test, so it cannot pass for an item that is merely disabled.
        ADD_FAILURE() << "no item " << id;
        return false;
    }

    std::vector<Item> items;
};

} // namespace kinglet::lists::actions::testing
