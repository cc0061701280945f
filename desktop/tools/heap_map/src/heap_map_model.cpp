/*
 * Holds what the heap map window shows: title, heap table, selected heap, hovered block and
 * painted segments. An analysis asks the source for the selected process, fetches its blocks,
 * builds the rows and selects a heap, which hands the heap's capacity to the scroll state.
 * Hovering and painting then read the selected heap through that scroll state, which turns pixels
 * into picture units and back.
 */
#include "kinglet/heap_map/heap_map_model.h"

#include <algorithm>
#include <cstdio>

namespace kinglet::heap_map {

namespace {

// The block's columns in the picture: [first, end). Empty below 16 bytes.
struct Span {
    int64_t first;
    int64_t end;
    bool Contains(int64_t x) const { return x >= first && x < end; }
};

Span SpanOf(const HeapInfo& heap, const HeapBlock& block) {
    // Both divisions cut: 0x38 bytes laid out 0x48 past the base give first 4 and end 4 + 3 = 7.
    const int64_t first = (int64_t{block.layoutPosition} - heap.base) / kBytesPerUnit;
    return {first, first + block.Size() / kBytesPerUnit};
}

} // namespace

std::string HeapMapTitle(const ProcessChoice& process) {
    char id[16];
    std::snprintf(id, sizeof id, "%08X", process.processId);
    return std::string(kHeapMapTitle) + " - " + process.name + " [PID:" + id + "]";
}

void HeapMapModel::Analyse() {
    // Kept aside because the selection is reset at once, so that an early return leaves no heap
    // selected.
    const uint32_t remembered = m_selectedHeap;
    m_selectedHeap = 0;
    // This points into the blocks of m_heaps and has to go before they do.
    m_hovered = nullptr;
    m_rows.clear();
    m_selectedRow.reset();
    m_heaps.clear();
    const auto process = m_source.SelectedProcess();
    if (!process) {
        m_title = kHeapMapTitle;
        return;
    }
    m_title = HeapMapTitle(*process);
    m_heaps = AnalyseHeapBlocks(m_source.FetchHeapBlocks(process->processId));
    m_rows = HeapTableRows(m_heaps);
    if (m_rows.empty()) {
        return;
    }
    // Row 0 stands when the new analysis has no heap with the remembered id.
    std::size_t row = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].heapId == remembered) {
            row = i;
        }
    }
    m_selectedRow = row;
    SelectHeap(m_rows[row].heapId);
}

bool HeapMapModel::Compact() {
    const auto process = m_source.SelectedProcess();
    if (!process || !m_source.CompactHeaps(process->processId)) {
        return false;
    }
    Analyse();
    return true;
}

void HeapMapModel::SelectHeap(uint32_t heapId) {
    ClearDetails();
    const auto heap = m_heaps.find(heapId);
    if (heap == m_heaps.end()) {
        // An unknown id clears the details but leaves the selected heap as it was.
        return;
    }
    m_selectedHeap = heapId;
    m_scroll.ShowHeap(heap->second.capacity);
}

const HeapInfo* HeapMapModel::SelectedHeap() const {
    const auto heap = m_heaps.find(m_selectedHeap);
    return heap == m_heaps.end() ? nullptr : &heap->second;
}

bool HeapMapModel::HoverAt(int64_t deviceX) {
    const HeapInfo* heap = SelectedHeap();
    if (heap == nullptr) {
        return false;
    }
    const int64_t x = m_scroll.LogicalX(deviceX);
    // Still on the same block, so the texts hold and false reports no new details.
    if (m_hovered != nullptr && SpanOf(*heap, *m_hovered).Contains(x)) {
        return false;
    }
    m_hovered = nullptr;
    for (const HeapBlock& block : heap->blocks) {
        if (SpanOf(*heap, block).Contains(x)) {
            m_hovered = &block;
            char text[48];
            std::snprintf(text, sizeof text, "0x%08X", block.Address());
            m_baseAddressText = text;
            std::snprintf(text, sizeof text, "0x%X (%u)", block.Size(), block.Size());
            m_blockSizeText = text;
            return true;
        }
    }
    // Between blocks nothing is hovered, but the address and size texts keep the last block's
    // values.
    return false;
}

void HeapMapModel::ClearDetails() {
    m_hovered = nullptr;
    m_baseAddressText.clear();
    m_blockSizeText.clear();
}

std::vector<PaintedSegment> HeapMapModel::PaintSegments() const {
    std::vector<PaintedSegment> painted;
    const HeapInfo* heap = SelectedHeap();
    if (heap == nullptr) {
        return painted;
    }
    const int64_t first = m_scroll.ScrollPosition();
    const auto segments = VisibleSegments(*heap, first, first + m_scroll.LogicalClientWidth());
    // Segments mostly start where the one before ended, whose pixel is known.
    int64_t end = -1;
    int64_t endPixel = 0;
    for (const PictureSegment& segment : segments) {
        const int64_t leftPixel = segment.left == end ? endPixel : m_scroll.DeviceX(segment.left);
        end = segment.left + segment.width;
        endPixel = m_scroll.DeviceX(end);
        const int64_t left = std::max<int64_t>(leftPixel, 0);
        const int64_t right = std::min<int64_t>(endPixel, m_scroll.ClientWidth());
        // Drops segments that are narrower than a pixel or lie wholly outside the client area.
        if (right > left) {
            painted.push_back({left, right, ColourOf(segment.brush)});
        }
    }
    return painted;
}

} // namespace kinglet::heap_map
