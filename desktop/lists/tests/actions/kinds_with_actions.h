#pragma once

#include "../fake_list_control.h"
#include "../scripted_link.h"
#include "action_fakes.h"
#include "wire_records.h"

#include <kinglet/lists/actions/list_actions.h>

// The seven kinds over a scripted list link and their actions over recording
// prompts and windows; the requests go to a port of the test's choice.
namespace kinglet::lists::actions::testing {

template <class Requests> struct KindsWithActions {
    Requests requests;
    lists::testing::ScriptedEnvironment env;
    RecordingPrompts prompts;
    RecordingWindows windows;
    CProcessKind processes{env};
    CThreadKind threads{env};
    CModuleKind modules{env};
    CHandleKind handles{env};
    CWindowKind windowKind{env};
    CHeapKind heaps{env};
    CMemoryKind memory{env};
    CListActions actions{{processes, threads, modules, handles, windowKind, heaps, memory},
                         {env, requests, prompts, windows}};
    lists::testing::FakeListControl list;

    // Attaches the kind to the list with the records as the device's reply and
    // selects a row (-1: none); the list requests sent so far are forgotten.
    template <class EndRecord>
    CKindActions& Show(CDeviceListKind& kind, std::vector<std::vector<uint8_t>> records,
                       int selected = 0) {
        env.link.Script(std::move(records), EndOf<EndRecord>());
        kind.Attach(&list);
        list.selected = selected;
        env.link.requests.clear();
        return *actions.For(kind);
    }
    // One record, selected.
    template <class EndRecord>
    CKindActions& ShowOne(CDeviceListKind& kind, std::vector<uint8_t> record) {
        return Show<EndRecord>(kind, {std::move(record)});
    }
};

} // namespace kinglet::lists::actions::testing
