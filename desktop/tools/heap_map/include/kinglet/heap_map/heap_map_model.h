// Everything the heap map window shows, without the window: the analysis of
// the process selected in the process list, the table of its heaps, the
// selected heap's picture under zoom and scrolling, and the details of the
// block under the mouse. The window forwards its input here and draws what
// this model says.
#pragma once

#include "kinglet/heap_map/heap_analysis.h"
#include "kinglet/heap_map/heap_map_scroll.h"
#include "kinglet/heap_map/heap_picture.h"
#include "kinglet/heap_map/heap_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kinglet::heap_map {

struct ProcessChoice {
    uint32_t processId;
    std::string name;
};

// What the heap map asks of the program: the process selected in the process
// list at this moment, the fetch of its heap blocks and the compaction of its
// heaps.
class IHeapMapSource {
public:
    virtual ~IHeapMapSource() = default;
    virtual std::optional<ProcessChoice> SelectedProcess() = 0;
    // Empty when the link is not connected or the fetch failed.
    virtual std::vector<protocol::HeapBlockRecord> FetchHeapBlocks(uint32_t processId) = 0;
    virtual bool CompactHeaps(uint32_t processId) = 0;
};

inline constexpr char kHeapMapTitle[] = "Heap Map";

// "Heap Map - name [PID:0000002A]".
std::string HeapMapTitle(const ProcessChoice& process);

// A segment of the picture in the control's pixels.
struct PaintedSegment {
    int64_t left;
    int64_t right; // exclusive
    Rgb colour;
};

class HeapMapModel {
public:
    explicit HeapMapModel(IHeapMapSource& source) : m_source(source) {}

    // "Analyze": fetches and lays out the heaps of the process selected now,
    // fills the table and shows the heap shown before (or the first heap).
    void Analyse();
    // "Compact": compacts the selected process's heaps and analyses again
    // when the request succeeded. False when nothing was compacted.
    bool Compact();

    // Shows the heap of a table row (its heap id); clears the block details.
    void SelectHeap(uint32_t heapId);

    const std::string& Title() const { return m_title; }
    const std::vector<HeapTableRow>& Rows() const { return m_rows; }
    // The table row the last analysis selected.
    std::optional<std::size_t> SelectedRow() const { return m_selectedRow; }
    const Heaps& AllHeaps() const { return m_heaps; }
    const HeapInfo* SelectedHeap() const;

    HeapMapScroll& Scroll() { return m_scroll; }
    const HeapMapScroll& Scroll() const { return m_scroll; }

    // The mouse at device x of the picture; true when the details changed.
    bool HoverAt(int64_t deviceX);
    const HeapBlock* HoveredBlock() const { return m_hovered; }
    const std::string& BaseAddressText() const { return m_baseAddressText; }
    const std::string& BlockSizeText() const { return m_blockSizeText; }

    // The segments to fill over the background, in pixels of the control
    // (nothing when no heap is shown).
    std::vector<PaintedSegment> PaintSegments() const;

private:
    void ClearDetails();

    IHeapMapSource& m_source;
    Heaps m_heaps;
    std::vector<HeapTableRow> m_rows;
    std::optional<std::size_t> m_selectedRow;
    uint32_t m_selectedHeap = 0;
    std::string m_title = kHeapMapTitle;
    HeapMapScroll m_scroll;
    const HeapBlock* m_hovered = nullptr;
    std::string m_baseAddressText;
    std::string m_blockSizeText;
};

} // namespace kinglet::heap_map
