// The kernel's module list.
#include "kinglet/emulator/kernel/kernel.h"
#include "kinglet/protocol/text.h"

namespace kinglet::emulator {

namespace kl = kernel_layout;

uint32_t Kernel::addModule(const ModuleSpec& spec) {
    std::lock_guard lock(m_mutex);
    const auto& m = moduleLayout();
    const uint32_t module = m_heap.allocate(m.size);
    if (!module)
        return 0;
    write32(module + 0, module); // the object's own address, as the kernel keeps it
    write32(module + m.name, createText(spec.name));
    write32(module + m.path, createText(spec.path));
    write32(module + m.base, spec.base);
    write32(module + m.debugZones, spec.debugZones);
    write32(module + m.entryPoint, spec.entryPoint);
    // Three fields packed into four bytes: the file type at offset 0, the object store value at 1
    // and the 16-bit paging mode at 2.
    write8(module + m.fileType, spec.fileType);
    write8(module + m.fileType + 1, spec.objectStore);
    write16(module + m.fileType + 2, spec.pagingMode);
    writeSummary(module + m.imageSummary, spec.summary);
    // The new module is not linked yet, so the last entry found here is the one to extend, and the
    // list keeps the order of insertion.
    const auto existing = modules();
    if (existing.empty())
        write32(kl::kModuleListHead, module);
    else
        write32(existing.back() + m.next, module);
    return module;
}

bool Kernel::removeModule(uint32_t module) {
    std::lock_guard lock(m_mutex);
    const auto& m = moduleLayout();
    // link is the address of the pointer that led to at: first the list head, then the next field
    // of the module before. Removing the first module therefore needs no case of its own.
    for (uint32_t link = kl::kModuleListHead, at = read32(link); at;
         link = at + m.next, at = read32(link)) {
        if (at != module)
            continue;
        // Unlink before freeing, since the next pointer and both text addresses are read from the
        // module itself.
        write32(link, read32(module + m.next));
        m_heap.free(read32(module + m.name));
        m_heap.free(read32(module + m.path));
        m_heap.free(module);
        return true;
    }
    return false;
}

std::vector<uint32_t> Kernel::modules() const {
    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> list;
    // The cap stops the walk if the links form a loop.
    for (uint32_t at = read32(kl::kModuleListHead); at && list.size() < 4096;
         at = read32(at + moduleLayout().next))
        list.push_back(at);
    return list;
}

uint32_t Kernel::moduleByName(const std::u16string& name) const {
    std::lock_guard lock(m_mutex);
    // With several matching names, the one added first wins.
    for (uint32_t module : modules())
        if (protocol::EqualsDeviceName(readText(read32(module + moduleLayout().name)), name))
            return module;
    return 0;
}

void Kernel::setModuleUse(uint32_t module, uint32_t tableIndex, uint16_t references) {
    std::lock_guard lock(m_mutex);
    const auto& m = moduleLayout();
    const uint32_t inUse = read32(module + m.inUse);
    // One bit per process table index, which must be below 32. Index 3 with 2 references sets bit
    // 0x8 and stores 2 at byte offset 6 of the counts; 0 references clears the bit.
    const uint32_t bit = 1u << tableIndex;
    write32(module + m.inUse, references ? (inUse | bit) : (inUse & ~bit));
    write16(module + m.referenceCounts + tableIndex * 2, references);
}

} // namespace kinglet::emulator
