/*
 * Lists the modules of the selected process and highlights those that were loaded away from the
 * address they prefer.
 */
#include <kinglet/lists/column_catalogues.h>
#include <kinglet/lists/list_requests.h>
#include <kinglet/lists/module_kind.h>
#include <kinglet/protocol/module_record.h>

namespace kinglet::lists {

CModuleKind::CModuleKind(IKindEnvironment& environment)
    : CDeviceListKind(u"Dll", 3, kModuleRecordSize, environment) {}

CDeviceListKind::ListRequest CModuleKind::Request() const {
    return {kListModules, Environment().SelectedProcessId()};
}

bool CModuleKind::Highlights(const uint8_t* record) const {
    const protocol::ModuleView module(record);
    // A module that prefers 0x10000 but sits at 0x20000 is highlighted; with equal addresses it is
    // not.
    return module.PreferredBase() != module.LoadAddress();
}

const CColumnSet* CModuleKind::ColumnSetFor(uint16_t) const {
    return &ModuleColumnSet();
}

} // namespace kinglet::lists
