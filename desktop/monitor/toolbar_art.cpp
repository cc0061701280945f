/*
 * Draws the toolbar's pictures in code instead of loading them. DrawToolbarImage makes a
 * transparent square, opens a graphics context on it and lets DrawPicture choose the drawing
 * function by command. Those functions build their picture from boxes, lines, discs and paths at
 * fixed coordinates that do not scale with kToolbarImageSize. Later shapes cover earlier ones, so
 * the order of calls matters. GreyToolbarImage makes a grey copy of a finished picture.
 */
#include "toolbar_art.h"

#include "command_ids.h"

#include <memory>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

namespace kinglet::monitor {
namespace {

using Gc = wxGraphicsContext;

void Box(Gc& gc, double x, double y, double w, double h, const wxColour& fill,
         const wxColour& line = wxColour(40, 40, 40)) {
    gc.SetPen(wxPen(line, 1));
    gc.SetBrush(wxBrush(fill));
    gc.DrawRectangle(x, y, w, h);
}

void Line(Gc& gc, double x1, double y1, double x2, double y2, const wxColour& colour,
          double width = 2) {
    gc.SetPen(wxPen(colour, static_cast<int>(width)));
    gc.StrokeLine(x1, y1, x2, y2);
}

void Disc(Gc& gc, double cx, double cy, double r, const wxColour& fill) {
    gc.SetPen(wxPen(wxColour(40, 40, 40), 1));
    gc.SetBrush(wxBrush(fill));
    // DrawEllipse takes the top left corner and the size, so a centre of 16 and a radius of 6
    // become 10 and 12.
    gc.DrawEllipse(cx - r, cy - r, 2 * r, 2 * r);
}

// Three wavy strands: threads.
void DrawThreads(Gc& gc) {
    const wxColour colours[] = {{200, 40, 40}, {30, 130, 30}, {30, 70, 200}};
    for (int i = 0; i < 3; ++i) {
        wxGraphicsPath path = gc.CreatePath();
        const double x = 8 + i * 8;
        path.MoveToPoint(x, 3);
        // The control points lie 6 to the right and then 6 to the left of the strand, which bends
        // it into an S that ends straight below its start. The strands stand at x = 8, 16 and 24.
        path.AddCurveToPoint(x + 6, 10, x - 6, 20, x, 29);
        gc.SetPen(wxPen(colours[i], 3));
        gc.StrokePath(path);
    }
}

// Stacked bricks: modules.
void DrawModules(Gc& gc) {
    Box(gc, 4, 18, 11, 10, wxColour(80, 140, 220));
    Box(gc, 17, 18, 11, 10, wxColour(230, 170, 40));
    Box(gc, 10, 6, 11, 10, wxColour(90, 180, 90));
}

// A key: handles.
void DrawHandles(Gc& gc) {
    Disc(gc, 10, 16, 6, wxColour(230, 190, 40));
    // The hole in the key is a white disc, not a transparent spot, so it stays white on any
    // toolbar colour.
    Disc(gc, 10, 16, 2, *wxWHITE);
    Line(gc, 16, 16, 29, 16, wxColour(150, 110, 20), 3);
    Line(gc, 25, 16, 25, 21, wxColour(150, 110, 20), 2);
    Line(gc, 28, 16, 28, 20, wxColour(150, 110, 20), 2);
}

// Two overlapping windows.
void DrawWindows(Gc& gc) {
    Box(gc, 3, 4, 18, 15, *wxWHITE);
    Box(gc, 3, 4, 18, 4, wxColour(30, 70, 180));
    // The front window is drawn second so that it covers the lower right of the back one, from x =
    // 11 and y = 12.
    Box(gc, 11, 12, 18, 16, *wxWHITE);
    Box(gc, 11, 12, 18, 4, wxColour(40, 120, 210));
}

// A heap of blocks, some used and some free.
void DrawHeaps(Gc& gc) {
    Box(gc, 4, 22, 24, 6, wxColour(200, 60, 60));
    Box(gc, 7, 15, 18, 6, wxColour(90, 170, 90));
    Box(gc, 10, 8, 12, 6, wxColour(200, 60, 60));
    Box(gc, 13, 2, 6, 5, wxColour(90, 170, 90));
}

// A memory chip.
void DrawMemory(Gc& gc) {
    Box(gc, 7, 6, 18, 20, wxColour(50, 50, 60));
    for (int i = 0; i < 4; ++i) {
        Line(gc, 3, 9 + i * 5, 7, 9 + i * 5, wxColour(200, 170, 60), 2);
        Line(gc, 25, 9 + i * 5, 29, 9 + i * 5, wxColour(200, 170, 60), 2);
    }
    Disc(gc, 11, 10, 1.5, wxColour(200, 200, 200));
}

// Two arrows in a circle.
void DrawRefresh(Gc& gc) {
    wxGraphicsPath path = gc.CreatePath();
    // Angles are in radians from the right-hand side, clockwise: the arc starts just below it,
    // passes the bottom, left and top, and stops at the upper right near (24, 10). That leaves a
    // gap of about one radian, and the arrow head below sits over this end.
    path.AddArc(16, 16, 10, 0.3, 5.6, true);
    gc.SetPen(wxPen(wxColour(30, 140, 60), 4));
    gc.StrokePath(path);
    wxGraphicsPath head = gc.CreatePath();
    head.MoveToPoint(27, 4);
    head.AddLineToPoint(28, 13);
    head.AddLineToPoint(19, 11);
    head.CloseSubpath();
    gc.SetBrush(wxBrush(wxColour(30, 140, 60)));
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.FillPath(head);
}

// A clock: automatic update.
void DrawAutoUpdate(Gc& gc) {
    Disc(gc, 16, 16, 12, wxColour(250, 245, 220));
    Line(gc, 16, 16, 16, 8, wxColour(40, 40, 40), 2);
    Line(gc, 16, 16, 22, 19, wxColour(200, 40, 40), 2);
}

// Column bars with a tick: options.
void DrawOptions(Gc& gc) {
    Box(gc, 3, 5, 26, 22, *wxWHITE);
    Box(gc, 3, 5, 26, 5, wxColour(170, 170, 190));
    Line(gc, 12, 10, 12, 27, wxColour(120, 120, 140), 1);
    Line(gc, 21, 10, 21, 27, wxColour(120, 120, 140), 1);
    Line(gc, 6, 19, 10, 23, wxColour(30, 140, 60), 3);
    Line(gc, 10, 23, 18, 14, wxColour(30, 140, 60), 3);
}

// A plug and a device: connect.
void DrawConnect(Gc& gc) {
    Box(gc, 17, 4, 12, 22, wxColour(60, 60, 70));
    Box(gc, 19, 7, 8, 12, wxColour(120, 200, 230));
    Line(gc, 3, 22, 17, 22, wxColour(200, 120, 20), 3);
    Box(gc, 2, 18, 6, 8, wxColour(200, 120, 20));
}

// A magnifying glass over hex digits: crack an address.
void DrawCrackAddress(Gc& gc) {
    gc.SetFont(wxFont(wxFontInfo(7).Family(wxFONTFAMILY_TELETYPE)), wxColour(80, 80, 80));
    gc.DrawText("0x", 2, 2);
    // The disc is opaque and hides the part of the text it overlaps, so it has to come after the
    // text and before the handle, which starts at its rim.
    Disc(gc, 14, 14, 8, wxColour(200, 230, 250));
    Line(gc, 20, 20, 29, 29, wxColour(110, 70, 30), 4);
}

// A program window with a gear: a process.
void DrawProcess(Gc& gc) {
    Box(gc, 3, 4, 26, 22, wxColour(245, 245, 250));
    Box(gc, 3, 4, 26, 5, wxColour(60, 90, 170));
    Disc(gc, 16, 17, 6, wxColour(150, 160, 175));
    Disc(gc, 16, 17, 2.5, wxColour(245, 245, 250));
}

void DrawPicture(Gc& gc, int command) {
    switch (command) {
    case kProcessPicture:
        DrawProcess(gc);
        break;
    case ID_VIEW_THREADS:
        DrawThreads(gc);
        break;
    case ID_VIEW_MODULES:
        DrawModules(gc);
        break;
    case ID_VIEW_HANDLES:
        DrawHandles(gc);
        break;
    case ID_VIEW_WINDOWS:
        DrawWindows(gc);
        break;
    case ID_VIEW_HEAPS:
        DrawHeaps(gc);
        break;
    case ID_VIEW_MEMORY:
        DrawMemory(gc);
        break;
    case ID_REFRESH_NOW:
        DrawRefresh(gc);
        break;
    case ID_AUTO_UPDATE:
        DrawAutoUpdate(gc);
        break;
    case ID_SELECT_COLUMNS:
        DrawOptions(gc);
        break;
    case ID_CONNECT:
        DrawConnect(gc);
        break;
    case ID_CRACK_ADDRESS:
        DrawCrackAddress(gc);
        break;
    default:
        // An unknown command draws nothing, so its image stays fully transparent.
        break;
    }
}

} // namespace

wxImage DrawToolbarImage(int command) {
    wxImage image(kToolbarImageSize, kToolbarImageSize);
    image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    // InitAlpha makes the image opaque; without this fill the unpainted area would show as black.
    std::fill(alpha, alpha + kToolbarImageSize * kToolbarImageSize, 0);
    std::unique_ptr<Gc> gc(Gc::Create(image));
    // Create can return null, and the caller then gets a blank picture of the right size.
    if (gc) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        DrawPicture(*gc, command);
    }
    gc.reset(); // the picture reaches the image when the context ends
    return image;
}

wxImage GreyToolbarImage(const wxImage& colour) {
    // Copy gives the new image its own pixels. A plain wxImage assignment shares them, and the
    // writes below would grey the colour picture too. Alpha comes along with the copy and is left
    // as it is.
    wxImage grey = colour.Copy();
    unsigned char* rgb = grey.GetData();
    const int pixels = grey.GetWidth() * grey.GetHeight();
    for (int i = 0; i < pixels; ++i) {
        unsigned char* p = rgb + 3 * i;
        // The sum is an int of at most 765, so it does not overflow a byte before the division.
        // The result is cut: 10, 20 and 31 make 61 and give 20.
        const auto mean = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
        p[0] = p[1] = p[2] = mean;
    }
    return grey;
}

} // namespace kinglet::monitor
