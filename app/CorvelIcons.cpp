// Every picture is drawn on a grid of 16 units (toolbar images on 16 x 15)
// and scaled to the pixels asked for; one-unit lines lie on half units so
// that they fall on whole pixels at 16 and 32 pixels. One palette serves all:
// slate outlines, amber folders, blue for going and looking, teal for
// samples, purple for presets, orange for multisetups, green and red for
// playing and stopping.
#include "app/CorvelIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <map>
#include <numbers>

#include "app/CCoolMenuManager.h"

namespace {
using Draw = void (*)(QPainter&);

// --- palette ------------------------------------------------------------------------------

const QColor kInk(0x34, 0x3e, 0x4b);
const QColor kPaper(0xfc, 0xfd, 0xfe);
const QColor kPaperEdge(0x6f, 0x7b, 0x89);
const QColor kFolder(0xf5, 0xc5, 0x4f);
const QColor kFolderBack(0xe0, 0xa4, 0x2c);
const QColor kFolderEdge(0xa8, 0x72, 0x10);
const QColor kBlue(0x2b, 0x72, 0xcc);
const QColor kBlueLight(0xa9, 0xcc, 0xf3);
const QColor kTeal(0x12, 0x95, 0xa2);
const QColor kTealLight(0xc9, 0xee, 0xf1);
const QColor kGreen(0x34, 0x9e, 0x45);
const QColor kRed(0xd2, 0x42, 0x3a);
const QColor kPurple(0x7a, 0x52, 0xc0);
const QColor kPurpleLight(0xe4, 0xda, 0xf6);
const QColor kOrange(0xe2, 0x7c, 0x22);
const QColor kOrangeLight(0xfb, 0xe3, 0xcb);
const QColor kSteel(0xcd, 0xd4, 0xdb);
const QColor kGrey(0x8d, 0x97, 0xa2);
const QColor kSlate(0x4a, 0x55, 0x63);

// --- drawing helpers ----------------------------------------------------------------------

QPen Line(const QColor& c, qreal w = 1.0) {
  // Round caps reach half the pen's width beyond both end points: a segment from x = 3 to x = 13
  // drawn 0.8 wide paints from 2.6 to 13.4. Coordinates close to the border of the grid have to
  // allow for that.
  QPen pen(c, w);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

// Box, Stroke, Fill and Circle all end here. A default QColor is invalid, so {} passed as fill or
// edge leaves that part out. Pen and brush are both set on each call, so nothing chosen by an
// earlier shape carries over into this one.
void Shape(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& edge, qreal w = 1.0) {
  p.setPen(edge.isValid() ? Line(edge, w) : Qt::NoPen);
  p.setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
  p.drawPath(path);
}

// The outline is centred on the border of r, half inside and half outside. QRectF(1.5, 2.5, 13,
// 11) with its one-unit edge therefore covers 1 to 15 across and 2 to 14 down, which are whole
// units. A radius of 0 gives square corners.
void Box(QPainter& p, const QRectF& r, const QColor& fill, const QColor& edge, qreal radius = 1.0) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  Shape(p, path, fill, edge);
}

// The empty fill matters for open curves: with a brush set, the painter would close a wave or a
// bracket by itself and fill the area.
void Stroke(QPainter& p, const QPainterPath& path, const QColor& c, qreal w = 1.0) { Shape(p, path, {}, c, w); }

void Segment(QPainter& p, QPointF a, QPointF b, const QColor& c, qreal w = 1.0) {
  p.setPen(Line(c, w));
  p.drawLine(a, b);
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& pt : points) {
    // The first point has to be a moveTo, because a path otherwise begins at (0, 0) and the
    // outline would gain a corner there.
    if (first)
      path.moveTo(pt);
    else
      path.lineTo(pt);
    first = false;
  }
  // Closing joins the last point to the first, so callers don't repeat the starting point and the
  // outline gets a proper corner there.
  path.closeSubpath();
  return path;
}

void Fill(QPainter& p, const QPainterPath& path, const QColor& c) { Shape(p, path, c, {}); }

// An arrow from a to b with a filled head at b.
void Arrow(QPainter& p, QPointF a, QPointF b, const QColor& c, qreal w = 1.6, qreal head = 3.6) {
  const QPointF d = b - a;
  const qreal len = std::hypot(d.x(), d.y());
  // Two equal points give no direction, and the division below would turn the coordinates into
  // values that are not numbers.
  if (len <= 0) return;
  // u is the unit vector along the arrow and n is u turned by a quarter, which gives the head its
  // width. From (2, 7.5) to (14, 7.5), u is (1, 0) and n is (0, 1).
  const QPointF u = d / len, n(-u.y(), u.x());
  // The shaft ends inside the head, so its round cap can't show beyond the tip. For TbForward,
  // with a head of 6, the shaft stops at x = 9.2, while the head runs from x = 8 to 14 and is 9
  // units wide at its base.
  Segment(p, a, b - u * head * 0.8, c, w);
  Fill(p, Polygon({b, b - u * head + n * head * 0.75, b - u * head - n * head * 0.75}), c);
}

// A wave across the rectangle: cycles sine periods, amplitude as a share of the half height.
QPainterPath Wave(const QRectF& r, qreal cycles = 1.5, qreal amplitude = 1.0, bool decaying = false) {
  QPainterPath path;
  // Gives 49 points joined by straight lines, so a wave of 2 cycles has 24 steps to a period. Many
  // more cycles would make the corners visible.
  const int steps = 48;
  for (int i = 0; i <= steps; ++i) {
    const qreal t = static_cast<qreal>(i) / steps;
    // A decaying wave shrinks evenly from its full height at the left end to a quarter of it at
    // the right end.
    const qreal env = decaying ? (1.0 - 0.75 * t) : 1.0;
    // The sine is subtracted because y grows downwards, so a wave rises first. With QRectF(1, 3.5,
    // 14, 8) and 2 cycles, step 6 has t = 1/8 and a sine of 1, which puts the crest at (2.75,
    // 3.5), the rectangle's top edge.
    const QPointF pt(r.left() + t * r.width(),
                     r.center().y() - std::sin(t * cycles * 2 * std::numbers::pi) * r.height() / 2 * amplitude * env);
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  return path;
}

// A short keyboard: white keys over the rectangle, black keys after the first, second, fourth ... .
void Keys(QPainter& p, const QRectF& r, int whites, const QColor& edge) {
  // whites must be above zero. A value of 1 leaves a bare frame, since both loops start at the
  // first boundary between two keys.
  const qreal kw = r.width() / whites;
  Box(p, r, kPaper, edge, 0.5);
  for (int i = 1; i < whites; ++i) Segment(p, {r.left() + i * kw, r.top()}, {r.left() + i * kw, r.bottom()}, edge, 0.8);
  for (int i = 1; i < whites; ++i) {
    // Boundary i lies behind the i-th white key. Counting from C, there is no black key behind the
    // third (E to F) and the seventh (B to C) of each octave. Four white keys thus get black ones
    // at boundaries 1 and 2, six get them at 1, 2, 4 and 5.
    if (i % 7 == 3 || i % 7 == 0) continue;
    Fill(p, [&] {
      QPainterPath k;
      // The black key is centred on the boundary: 0.32 of a white key on either side. In Preset a
      // white key is 9 / 4 = 2.25 units wide and a black one 1.44.
      k.addRect(QRectF(r.left() + i * kw - kw * 0.32, r.top(), kw * 0.64, r.height() * 0.58));
      return k;
    }(), kInk);
  }
}

void Circle(QPainter& p, QPointF c, qreal radius, const QColor& fill, const QColor& edge, qreal w = 1.0) {
  QPainterPath path;
  path.addEllipse(c, radius, radius);
  Shape(p, path, fill, edge, w);
}

// The drawing turned left for right.
template <Draw draw>
void Mirrored(QPainter& p) {
  p.save();
  // Moving by 16 and then flipping maps x to 16 - x, a mirror about x = 8. The arrow tip that
  // TbUndo has at 1.5 comes out at 14.5 in TbRedo. The caller's transform returns with restore.
  p.translate(16, 0);
  p.scale(-1, 1);
  draw(p);
  p.restore();
}

// --- node icons ---------------------------------------------------------------------------

void FolderBack(QPainter& p) {
  // The closed, the open and the object folder share this tab and back panel. It has to be painted
  // first, since the front that each of them adds later covers its lower part.
  Shape(p, Polygon({{1.5, 13.5}, {1.5, 3.0}, {2.5, 2.5}, {6.0, 2.5}, {7.5, 4.0}, {14.5, 4.0}, {14.5, 13.5}}),
        kFolderBack, kFolderEdge);
}

void FolderClosed(QPainter& p) {
  FolderBack(p);
  Box(p, QRectF(1.5, 5.5, 13, 8), kFolder, kFolderEdge, 0.8);
  Segment(p, {2.5, 6.7}, {13.5, 6.7}, QColor(0xfb, 0xde, 0x93), 0.9);
}

void FolderOpen(QPainter& p) {
  FolderBack(p);
  // The sheet lies between back and front. It reaches down to 9.5, but the front painted next
  // starts at 7.5, so it appears to stick out of the folder.
  Box(p, QRectF(3.5, 2.5, 9, 7), kPaper, kPaperEdge, 0.3);
  Shape(p, Polygon({{1.5, 13.5}, {4.5, 7.5}, {15.5, 7.5}, {12.5, 13.5}}), kFolder, kFolderEdge);
}

void ObjectFolder(QPainter& p) {
  FolderBack(p);
  // The objects it holds show above its front.
  Box(p, QRectF(3.5, 3.5, 5, 4), kTealLight, kTeal, 0.3);
  Box(p, QRectF(7.5, 2.5, 5, 5), kPurpleLight, kPurple, 0.3);
  Box(p, QRectF(1.5, 6.5, 13, 7), kFolder, kFolderEdge, 0.8);
  Segment(p, {2.5, 7.7}, {13.5, 7.7}, QColor(0xfb, 0xde, 0x93), 0.9);
}

QPainterPath PagePath() {
  return Polygon({{2.5, 0.5}, {9.5, 0.5}, {13.5, 4.5}, {13.5, 15.5}, {2.5, 15.5}});
}

void Page(QPainter& p) {
  Shape(p, PagePath(), kPaper, kPaperEdge);
  // This triangle fills the space under the corner that PagePath cuts off, between (9.5, 0.5) and
  // (13.5, 4.5), and makes it look folded over. Moving the cut means changing both shapes.
  Shape(p, Polygon({{9.5, 0.5}, {9.5, 4.5}, {13.5, 4.5}}), kSteel, kPaperEdge);
}

void AudioFile(QPainter& p) {
  Page(p);
  Stroke(p, Wave(QRectF(4, 5.5, 7.5, 7), 2.0, 1.0, true), kBlue, 1.3);
  Segment(p, {4, 13.5}, {11.5, 13.5}, kBlueLight, 1.0);
}

// A bank file: a page whose band names the format, with the keys of the instrument it holds.
void BankFile(QPainter& p, const QColor& accent) {
  Page(p);
  // The band steps down at x = 9 to pass below the folded corner instead of covering it. It begins
  // at 3 and ends at 13, the inner edges of the page's border, so the border stays visible all
  // round.
  Fill(p, Polygon({{3, 1}, {9, 1}, {9, 5}, {13, 5}, {13, 7}, {3, 7}}), accent);
  Keys(p, QRectF(3.5, 8.5, 9, 6), 4, kInk);
}
// The tables hold plain function pointers that take only a painter, so a drawing with parameters
// needs a small function like this for each variant.
void TarrowBank(QPainter& p) { BankFile(p, kTeal); }
void QvxBank(QPainter& p) { BankFile(p, kOrange); }
void QvxRomBank(QPainter& p) { BankFile(p, kRed); }
void K6Bank(QPainter& p) { BankFile(p, kGrey); }

// The rounded body that the sample, ROM sample, preset and multisetup icons have in common; each
// paints its own contents over it.
void Tile(QPainter& p, const QColor& fill, const QColor& edge) { Box(p, QRectF(1.5, 2.5, 13, 11), fill, edge, 2.0); }

void Sample(QPainter& p) {
  Tile(p, kTealLight, kTeal);
  Segment(p, {3, 8}, {13, 8}, QColor(0x8f, 0xd3, 0xda), 0.8);
  Stroke(p, Wave(QRectF(3, 4, 10, 8), 2.0, 1.0, true), kTeal, 1.4);
}

void RomSample(QPainter& p) {
  Tile(p, QColor(0xe6, 0xe9, 0xec), kGrey);
  Stroke(p, Wave(QRectF(2.5, 4, 8, 7), 1.5, 1.0, true), kGrey, 1.3);
  // A padlock: it cannot be edited.
  QPainterPath shackle;
  shackle.moveTo(10.5, 10.5);
  shackle.lineTo(10.5, 9.0);
  // Angles count counter-clockwise from three o'clock, and a negative sweep runs clockwise. The
  // arc starts at 180 degrees, the point (10.5, 9.0) where the line has just ended, and goes over
  // the top to (14.5, 9.0).
  shackle.arcTo(QRectF(10.5, 7.0, 4, 4), 180, -180);
  shackle.lineTo(14.5, 10.5);
  Stroke(p, shackle, kSlate, 1.2);
  // Painted after the shackle, so that the lock's body covers the two feet at y = 10.5.
  Box(p, QRectF(9.5, 10.5, 6, 5), kOrange, QColor(0x9c, 0x51, 0x0e), 0.8);
}

void Preset(QPainter& p) {
  Tile(p, kPurpleLight, kPurple);
  Keys(p, QRectF(3.5, 5.5, 9, 6), 4, kPurple);
}

void Multisetup(QPainter& p) {
  Tile(p, kOrangeLight, kOrange);
  // Centres of the three fader caps, with small values at the top. A cap is 2 units tall, so
  // values from 5.5 to 10.5 keep it within the track, which runs from 4.5 to 11.5.
  const qreal knobs[] = {9.0, 5.5, 7.5};
  for (int i = 0; i < 3; ++i) {
    const qreal x = 5.0 + i * 3.0;
    Segment(p, {x, 4.5}, {x, 11.5}, QColor(0xb5, 0x63, 0x18), 1.0);
    Box(p, QRectF(x - 1.5, knobs[i] - 1, 3, 2), kPaper, kInk, 0.4);
  }
}

void Knob(QPainter& p, QPointF c, qreal r, const QColor& arc) {
  QPainterPath ring;
  // arcMoveTo sets the starting point on the arc itself; arcTo alone would first draw a line from
  // (0, 0) to it.
  ring.arcMoveTo(QRectF(c.x() - r - 1.5, c.y() - r - 1.5, 2 * r + 3, 2 * r + 3), 225);
  // From 225 degrees, at the lower left, the arc runs clockwise over the top to 25 degrees, just
  // above the right-hand side. Its radius is 1.5 larger than the face, which leaves 0.3 of a unit
  // clear between the two strokes.
  ring.arcTo(QRectF(c.x() - r - 1.5, c.y() - r - 1.5, 2 * r + 3, 2 * r + 3), 225, -200);
  Stroke(p, ring, arc, 1.4);
  Circle(p, c, r, kSteel, kInk);
  Segment(p, c, c + QPointF(r * 0.55, -r * 0.75), kInk, 1.3);
}

void VoiceProcessing(QPainter& p) { Knob(p, {8, 8.5}, 4.5, kBlue); }

void VoicesZones(QPainter& p) {
  Box(p, QRectF(1.5, 1.5, 8, 5), kTealLight, kTeal, 0.5);
  Box(p, QRectF(5.5, 5.5, 9, 5), kPurpleLight, kPurple, 0.5);
  Box(p, QRectF(2.5, 10.5, 7, 4), kOrangeLight, kOrange, 0.5);
}

void Links(QPainter& p) {
  p.save();
  p.translate(8, 8);
  // The links are laid out level around (0, 0) and turned as a whole. A negative angle turns
  // counter-clockwise, so the chain climbs from lower left to upper right.
  p.rotate(-45);
  // A radius of 2.5 is half the height of 5, which rounds each end to a half circle. The two links
  // overlap by one unit around the centre.
  Box(p, QRectF(-7.5, -2.5, 8, 5), {}, kGrey, 2.5);
  Box(p, QRectF(-0.5, -2.5, 8, 5), {}, kBlue, 2.5);
  p.restore();
  p.save();
  p.translate(8, 8);
  p.rotate(-45);
  p.setPen(Line(kGrey, 1.6));
  p.setBrush(Qt::NoBrush);
  // drawArc counts in sixteenths of a degree. 90 * 16 and 180 * 16 trace the left half circle,
  // from the top round to the bottom, over the end of the grey link and thicken it from 1.0 to
  // 1.6. The arc below does the same at the blue link's right end.
  p.drawArc(QRectF(-7.5, -2.5, 5, 5), 90 * 16, 180 * 16);
  p.setPen(Line(kBlue, 1.6));
  p.drawArc(QRectF(2.5, -2.5, 5, 5), -90 * 16, 180 * 16);
  p.restore();
}

void SamplerMemory(QPainter& p) {
  Box(p, QRectF(0.5, 2.5, 15, 11), kSlate, kInk, 1.5);
  Box(p, QRectF(2.5, 4.5, 6, 3), QColor(0x9f, 0xe3, 0xb0), QColor(0x23, 0x2a, 0x33), 0.3);
  Circle(p, {11, 6}, 1.2, kSteel, {});
  Circle(p, {13.5, 6}, 1.2, kSteel, {});
  Keys(p, QRectF(2, 9, 12, 3.5), 6, kInk);
}

void Library(QPainter& p) {
  Box(p, QRectF(1.5, 2.5, 3, 12), kBlue, kInk, 0.5);
  Box(p, QRectF(4.5, 1.5, 3, 13), kRed, kInk, 0.5);
  Box(p, QRectF(7.5, 3.5, 3, 11), kGreen, kInk, 0.5);
  p.save();
  // The origin is moved to the foot of the fourth book, and the box is drawn upwards from there,
  // so the rotation tips the book about its lower left corner. At -18 degrees its top leans left,
  // over the third book.
  p.translate(11.0, 14.5);
  p.rotate(-18);
  Box(p, QRectF(0, -10.5, 3, 10.5), kOrange, kInk, 0.5);
  p.restore();
  // Title marks for the three upright books only; 3, 6 and 9 are the middles of spines 3 units
  // wide that start at 1.5.
  for (qreal x : {3.0, 6.0, 9.0}) Segment(p, {x - 0.8, 5}, {x + 0.8, 5}, kPaper, 0.8);
}

// No object: an empty slot crossed out.
void NoObject(QPainter& p) {
  Box(p, QRectF(2.5, 2.5, 11, 11), kPaper, kGrey, 2.0);
  Segment(p, {4.5, 11.5}, {11.5, 4.5}, kRed, 1.6);
}

void Desktop(QPainter& p) {
  // The user's home: a house.
  Shape(p, Polygon({{3.5, 7.5}, {3.5, 14.5}, {12.5, 14.5}, {12.5, 7.5}}), kPaper, kPaperEdge);
  Shape(p, Polygon({{1.0, 8.0}, {8.0, 1.5}, {15.0, 8.0}, {13.5, 9.0}, {8.0, 4.0}, {2.5, 9.0}}), kBlue, QColor(0x1c, 0x4f, 0x93));
  Box(p, QRectF(6.5, 10.5, 3, 4), kFolder, kFolderEdge, 0.3);
  Box(p, QRectF(10.5, 2.5, 1.5, 3), kSlate, {}, 0);
}

void Computer(QPainter& p) {
  Box(p, QRectF(1.5, 1.5, 13, 10), kSlate, kInk, 1.0);
  Box(p, QRectF(3, 3, 10, 7), kBlueLight, {}, 0.3);
  Fill(p, Polygon({{3, 10}, {13, 3}, {13, 10}}), QColor(0x86, 0xb6, 0xec));
  Fill(p, Polygon({{6.5, 11.5}, {9.5, 11.5}, {10.0, 13.5}, {6.0, 13.5}}), kGrey);
  Box(p, QRectF(3.5, 13.5, 9, 1.5), kSteel, kInk, 0.5);
}

void DriveFixed(QPainter& p) {
  Box(p, QRectF(0.5, 5.5, 15, 6), kSteel, kInk, 1.0);
  Segment(p, {1.5, 9.5}, {14.5, 9.5}, kGrey, 0.8);
  Box(p, QRectF(11.5, 7.0, 2, 1.2), kGreen, {}, 0.3);
  Segment(p, {2.5, 7.5}, {8.5, 7.5}, kGrey, 1.0);
}

void DriveRemovable(QPainter& p) {
  Box(p, QRectF(0.5, 4.5, 10, 7), kBlue, QColor(0x1c, 0x4f, 0x93), 1.5);
  Box(p, QRectF(10.5, 5.5, 5, 5), kSteel, kInk, 0.3);
  Box(p, QRectF(12, 6.8, 1.5, 1), kInk, {}, 0);
  Box(p, QRectF(12, 8.3, 1.5, 1), kInk, {}, 0);
  Segment(p, {2.5, 8}, {7.5, 8}, kBlueLight, 1.2);
}

void DriveCd(QPainter& p) {
  Circle(p, {8, 8}, 7.0, QColor(0xe3, 0xe8, 0xee), kPaperEdge);
  QPainterPath shine;
  shine.moveTo(8, 8);
  // Starting from the centre, arcTo first draws a line out to the rim, and closing the path leads
  // back, which makes a wedge. This one spans 20 to 80 degrees and the second 200 to 260, exactly
  // opposite.
  shine.arcTo(QRectF(1.5, 1.5, 13, 13), 20, 60);
  shine.closeSubpath();
  Fill(p, shine, QColor(0xb9, 0xd4, 0xf6));
  QPainterPath shine2;
  shine2.moveTo(8, 8);
  shine2.arcTo(QRectF(1.5, 1.5, 13, 13), 200, 60);
  shine2.closeSubpath();
  Fill(p, shine2, QColor(0xdc, 0xcb, 0xf4));
  // The hub has to follow the wedges, because it hides the points where they meet.
  Circle(p, {8, 8}, 2.6, kPaper, kGrey, 0.8);
  Circle(p, {8, 8}, 1.0, QColor(0x60, 0x6a, 0x76), {});
}

// --- toolbar images (16 x 15) -------------------------------------------------------------

void TbBack(QPainter& p) { Arrow(p, {14, 7.5}, {2, 7.5}, kBlue, 2.2, 6.0); }
void TbForward(QPainter& p) { Arrow(p, {2, 7.5}, {14, 7.5}, kBlue, 2.2, 6.0); }
void TbUp(QPainter& p) {
  Shape(p, Polygon({{1.5, 14.5}, {1.5, 5.0}, {2.5, 4.5}, {5.0, 4.5}, {6.0, 5.5}, {10.5, 5.5}, {10.5, 14.5}}), kFolder,
        kFolderEdge);
  // Arrow draws straight shafts only, so the bent one is a stroked path with a head of its own.
  // The path stops at y = 5, on the base of that head.
  QPainterPath bend;
  bend.moveTo(6, 11);
  bend.lineTo(12.5, 11);
  bend.lineTo(12.5, 5);
  Stroke(p, bend, kGreen, 1.8);
  Fill(p, Polygon({{12.5, 0.5}, {9.0, 5.0}, {16.0, 5.0}}), kGreen);
}

void TbNew(QPainter& p) {
  Shape(p, Polygon({{3.5, 1.5}, {9.5, 1.5}, {12.5, 4.5}, {12.5, 14.5}, {3.5, 14.5}}), kPaper, kPaperEdge);
  Shape(p, Polygon({{9.5, 1.5}, {9.5, 4.5}, {12.5, 4.5}}), kSteel, kPaperEdge);
  // A spark: something new.
  const QPointF c(4.0, 4.0);
  // Each line passes through the centre, so four of them, 45 degrees apart, give eight rays, and
  // half a turn is enough.
  for (int i = 0; i < 4; ++i) {
    const qreal a = i * std::numbers::pi / 4;
    Segment(p, c + QPointF(std::cos(a), std::sin(a)) * 3.0, c - QPointF(std::cos(a), std::sin(a)) * 3.0,
            QColor(0xe8, 0xb0, 0x10), 1.1);
  }
}

void TbOpen(QPainter& p) {
  Shape(p, Polygon({{0.5, 13.5}, {0.5, 3.0}, {1.5, 2.5}, {4.5, 2.5}, {5.5, 3.5}, {11.5, 3.5}, {11.5, 13.5}}),
        kFolderBack, kFolderEdge);
  Shape(p, Polygon({{0.5, 13.5}, {3.0, 6.5}, {15.5, 6.5}, {12.5, 13.5}}), kFolder, kFolderEdge);
  Arrow(p, {9, 5}, {13.5, 0.8}, kGreen, 1.4, 3.2);
}

void TbSave(QPainter& p) {
  Box(p, QRectF(1.5, 0.5, 13, 14), kBlue, QColor(0x1c, 0x4f, 0x93), 1.2);
  Box(p, QRectF(4, 0.5, 8, 5), kPaper, {}, 0);
  Box(p, QRectF(9.5, 1.5, 1.5, 3), kSlate, {}, 0);
  Box(p, QRectF(3.5, 8.5, 9, 6), kSteel, {}, 0.5);
  Segment(p, {5, 10.5}, {11, 10.5}, kGrey, 0.8);
  Segment(p, {5, 12.5}, {11, 12.5}, kGrey, 0.8);
}

void TbCut(QPainter& p) {
  Segment(p, {4.5, 0.5}, {10.5, 9.5}, kSlate, 1.4);
  Segment(p, {11.5, 0.5}, {5.5, 9.5}, kSlate, 1.4);
  Circle(p, {4.5, 11.5}, 2.6, {}, kRed, 1.5);
  Circle(p, {11.5, 11.5}, 2.6, {}, kRed, 1.5);
}

// x and y are the upper left corner of a page of 8 by 10 units. At (6.5, 4.5) its outline ends at
// y = 15 and just fits the height of a toolbar image, so it can't move further down.
void SmallPage(QPainter& p, qreal x, qreal y) {
  Shape(p, Polygon({{x, y}, {x + 6, y}, {x + 8, y + 2}, {x + 8, y + 10}, {x, y + 10}}), kPaper, kPaperEdge);
  for (int i = 0; i < 3; ++i) Segment(p, {x + 1.5, y + 3.5 + 2 * i}, {x + 6.5, y + 3.5 + 2 * i}, kBlueLight, 0.9);
}
void TbCopy(QPainter& p) {
  SmallPage(p, 1.5, 0.5);
  // The second page comes later because it has to cover part of the first.
  SmallPage(p, 6.5, 4.5);
}

void TbPaste(QPainter& p) {
  Box(p, QRectF(1.5, 1.5, 10, 13), QColor(0xc8, 0x93, 0x4e), QColor(0x7d, 0x55, 0x22), 1.0);
  Box(p, QRectF(4.0, 0.5, 5, 2.5), kSteel, kInk, 0.5);
  SmallPage(p, 6.5, 4.5);
}

void TbUndo(QPainter& p) {
  QPainterPath curve;
  curve.moveTo(4.5, 5.5);
  curve.cubicTo(QPointF(9, 1.5), QPointF(15, 4), QPointF(13.5, 9));
  // The second curve starts where the first one ends. The control points on either side of (13.5,
  // 9), which are (15, 4) and (12.5, 12), lie almost on one line with it, and this keeps the bend
  // free of a kink.
  curve.cubicTo(QPointF(12.5, 12), QPointF(9.5, 13.5), QPointF(6.5, 13.5));
  Stroke(p, curve, kBlue, 1.9);
  Fill(p, Polygon({{1.5, 3.5}, {7.5, 2.5}, {5.5, 8.5}}), kBlue);
}
void TbRedo(QPainter& p) { Mirrored<TbUndo>(p); }

// Three rows of a list; marks says what stands before each row.
void Rows(QPainter& p, int marks) {
  for (int i = 0; i < 3; ++i) {
    const qreal y = 3.0 + i * 4.5;
    qreal x = 1.5;
    // The marks build on each other: 0 draws a bare line, 1 puts a blue box before it, and 2 adds
    // a colon and an orange box after the blue one. Only the line's start moves, from 1.5 to 6.0
    // or 11.5; it ends at 14.5 in any case.
    if (marks >= 1) {
      Box(p, QRectF(1.0, y - 1.5, 3.5, 3), kBlue, {}, 0.5);
      x = 6.0;
    }
    if (marks >= 2) {
      Fill(p, [&] { QPainterPath d; d.addEllipse(QPointF(5.5, y - 0.8), 0.55, 0.55); d.addEllipse(QPointF(5.5, y + 0.8), 0.55, 0.55); return d; }(), kInk);
      Box(p, QRectF(6.5, y - 1.5, 3.5, 3), kOrange, {}, 0.5);
      x = 11.5;
    }
    Segment(p, {x, y}, {14.5, y}, kSlate, 1.4);
  }
}
void TbHideNumbers(QPainter& p) { Rows(p, 0); }
void TbShowNumbers(QPainter& p) { Rows(p, 1); }
void TbBankProgram(QPainter& p) { Rows(p, 2); }

void TbLargeIcons(QPainter& p) {
  // i % 2 is the column and i / 2 the row, so the last box, i = 3, lies at (8.5, 8).
  for (int i = 0; i < 4; ++i) Box(p, QRectF(1.5 + (i % 2) * 7, 0.5 + (i / 2) * 7.5, 6, 6), kBlueLight, kBlue, 0.8);
}
void TbSmallIcons(QPainter& p) {
  for (int i = 0; i < 4; ++i) {
    const qreal x = 0.5 + (i % 2) * 8, y = 1.5 + (i / 2) * 7;
    Box(p, QRectF(x, y, 4, 4), kBlueLight, kBlue, 0.5);
    Segment(p, {x + 5.5, y + 2}, {x + 7, y + 2}, kSlate, 1.0);
  }
}
void TbList(QPainter& p) {
  for (int i = 0; i < 6; ++i) {
    // Here the columns fill first, since i / 3 is the column and i % 3 the row: i = 4 is the
    // middle entry of the second column, at (8.5, 6).
    const qreal x = 0.5 + (i / 3) * 8, y = 1.5 + (i % 3) * 4.5;
    Box(p, QRectF(x, y, 3, 3), kBlueLight, kBlue, 0.4);
    Segment(p, {x + 4.5, y + 1.5}, {x + 7, y + 1.5}, kSlate, 1.0);
  }
}
void TbDetails(QPainter& p) {
  Box(p, QRectF(0.5, 0.5, 15, 3), kSteel, kGrey, 0.3);
  for (int i = 0; i < 3; ++i) {
    const qreal y = 6.0 + i * 3.5;
    Box(p, QRectF(0.5, y - 1, 2.5, 2.5), kBlueLight, kBlue, 0.3);
    Segment(p, {4.5, y + 0.2}, {8.5, y + 0.2}, kSlate, 1.0);
    Segment(p, {10.5, y + 0.2}, {15, y + 0.2}, kGrey, 1.0);
  }
}

void TbKeyboard(QPainter& p) { Keys(p, QRectF(0.5, 2.5, 15, 10), 5, kInk); }

void TbHelp(QPainter& p) {
  Circle(p, {8, 7.5}, 7.0, kBlue, QColor(0x1c, 0x4f, 0x93));
  // The question mark is a path and not text, so it looks the same whichever fonts are installed.
  QPainterPath q;
  q.moveTo(5.6, 5.6);
  q.cubicTo(QPointF(5.6, 2.6), QPointF(10.6, 2.6), QPointF(10.4, 5.6));
  q.cubicTo(QPointF(10.3, 7.4), QPointF(8, 7.5), QPointF(8, 9.4));
  Stroke(p, q, kPaper, 1.8);
  Circle(p, {8, 11.9}, 1.1, kPaper, {});
}

// The preset's views, as their nodes show them.
void TbGoGlobals(QPainter& p) {
  Box(p, QRectF(0.5, 0.5, 15, 14), kPurpleLight, kPurple, 1.5);
  const qreal knob[] = {10.5, 5.0, 8.0};
  for (int i = 0; i < 3; ++i) {
    const qreal y = 4.0 + i * 3.5;
    Segment(p, {3, y}, {13, y}, kPurple, 1.0);
    Box(p, QRectF(knob[i] - 1.5, y - 1.3, 3, 2.6), kPaper, kInk, 0.4);
  }
}
void TbGoZones(QPainter& p) {
  Box(p, QRectF(0.5, 0.5, 8, 5), kTealLight, kTeal, 0.5);
  Box(p, QRectF(5.5, 5.0, 10, 5), kPurpleLight, kPurple, 0.5);
  Box(p, QRectF(1.5, 9.5, 8, 5), kOrangeLight, kOrange, 0.5);
}
// Uses the node's picture as it is, so a change to Links shows here too. Its lowest point lies at
// about 14.8, inside the 15 units that a toolbar image has.
void TbGoLinks(QPainter& p) { Links(p); }
void TbGoProcessing(QPainter& p) { Knob(p, {8, 8}, 4.5, kBlue); }

// --- sample editing -----------------------------------------------------------------------

const QColor kWave = kTeal;
void WaveAcross(QPainter& p, qreal top = 3.5, qreal height = 8, qreal cycles = 2.0, const QColor& c = kWave) {
  Stroke(p, Wave(QRectF(1, top, 14, height), cycles, 1.0, false), c, 1.3);
}

void TbAuditionMidi(QPainter& p) {
  // A MIDI socket.
  Circle(p, {8, 7.5}, 6.6, kSlate, kInk);
  Circle(p, {8, 7.5}, 4.6, QColor(0x23, 0x2a, 0x33), {});
  for (int i = 0; i < 5; ++i) {
    const qreal a = std::numbers::pi * (1.0 + i * 0.25);
    // The factor is negative and turns each pin to the opposite side. Angles from pi to 2 pi
    // therefore place the five pins on the lower half, from (11.1, 7.5) through (8, 10.6) to (4.9,
    // 7.5).
    Circle(p, QPointF(8, 7.5) + QPointF(std::cos(a), std::sin(a)) * -3.1, 0.75, kPaper, {});
  }
  Box(p, QRectF(7, 12.5, 2, 1.5), kSteel, {}, 0);
}

void Selection(QPainter& p, qreal l, qreal r) {
  // The low alpha lets the wave show through, so a selection can be laid over what is already
  // drawn.
  Box(p, QRectF(l, 0.5, r - l, 14), QColor(0x2b, 0x72, 0xcc, 60), kBlue, 0);
}

void TbTruncate(QPainter& p) {
  WaveAcross(p, 3.5, 8, 3.0, kGrey);
  Selection(p, 4.5, 11.5);
  // The part that is kept is drawn again in colour above the tinted selection; the grey wave below
  // it stands for the whole sample.
  Stroke(p, Wave(QRectF(4.5, 3.5, 7, 8), 1.5), kWave, 1.4);
  Segment(p, {4.5, 0.5}, {4.5, 14.5}, kRed, 1.2);
  Segment(p, {11.5, 0.5}, {11.5, 14.5}, kRed, 1.2);
}

void TbFade(QPainter& p) {
  Fill(p, Polygon({{1, 13.5}, {15, 1.5}, {15, 13.5}}), kTealLight);
  Stroke(p, Polygon({{1, 13.5}, {15, 1.5}, {15, 13.5}}), kTeal, 1.2);
}

void TbNormalize(QPainter& p) {
  Segment(p, {1, 1}, {15, 1}, kRed, 1.0);
  Segment(p, {1, 14}, {15, 14}, kRed, 1.0);
  Stroke(p, Wave(QRectF(1, 1.5, 14, 12), 2.0, 1.0), kWave, 1.3);
  Arrow(p, {3.5, 5.5}, {3.5, 2.2}, kBlue, 1.0, 2.2);
  Arrow(p, {12.5, 9.5}, {12.5, 12.8}, kBlue, 1.0, 2.2);
}

void TbGain(QPainter& p) {
  Fill(p, Polygon({{1, 12.5}, {11, 12.5}, {11, 3.5}}), kTealLight);
  Stroke(p, Polygon({{1, 12.5}, {11, 12.5}, {11, 3.5}}), kTeal, 1.1);
  Segment(p, {13.5, 1}, {13.5, 6}, kGreen, 1.6);
  Segment(p, {11, 3.5}, {16, 3.5}, kGreen, 1.6);
  Segment(p, {11.5, 11}, {15.5, 11}, kRed, 1.6);
}

void TbDcFilter(QPainter& p) {
  // Line makes solid pens only, so the dashed one is made here. The dashes lie at y = 9.5, the
  // centre of the teal wave, while the grey wave is centred on 4.5: the picture shows the offset
  // being taken away.
  p.setPen(QPen(kGrey, 1.0, Qt::DashLine));
  p.drawLine(QPointF(1, 9.5), QPointF(15, 9.5));
  Stroke(p, Wave(QRectF(1, 1.5, 10, 6), 1.5), kGrey, 1.0);
  Stroke(p, Wave(QRectF(1, 6.5, 10, 6), 1.5), kWave, 1.3);
  Arrow(p, {13.5, 2}, {13.5, 8.5}, kBlue, 1.2, 2.8);
}

void TbReverse(QPainter& p) {
  WaveAcross(p, 8, 6.5, 2.0);
  Arrow(p, {14, 3}, {2, 3}, kBlue, 1.4, 3.4);
}

void TbSwapChannels(QPainter& p) {
  Stroke(p, Wave(QRectF(1, 0.5, 9, 6), 2.0), kWave, 1.2);
  Stroke(p, Wave(QRectF(1, 8.5, 9, 6), 2.0), kPurple, 1.2);
  Arrow(p, {12.0, 6}, {12.0, 0.5}, kBlue, 1.1, 2.6);
  Arrow(p, {14.5, 9}, {14.5, 14.5}, kBlue, 1.1, 2.6);
}

void TbBitReduction(QPainter& p) {
  QPainterPath steps;
  const qreal levels[] = {7.5, 3.5, 1.5, 3.5, 7.5, 11.5, 13.5, 11.5};
  steps.moveTo(1, levels[0]);
  for (int i = 0; i < 8; ++i) {
    // Each level is a vertical move followed by a flat run of 1.75 units. For i = 1 the line goes
    // from (2.75, 7.5) up to (2.75, 3.5) and on to (4.5, 3.5). Eight runs make 14 units, the width
    // of the grey sine behind them.
    steps.lineTo(1 + i * 1.75, levels[i]);
    steps.lineTo(1 + (i + 1) * 1.75, levels[i]);
  }
  Stroke(p, Wave(QRectF(1, 1.5, 14, 12), 1.0), kGrey, 0.8);
  Stroke(p, steps, kWave, 1.3);
}

void TbTimeStretch(QPainter& p) {
  Segment(p, {1, 2}, {1, 13}, kSlate, 1.4);
  Segment(p, {15, 2}, {15, 13}, kSlate, 1.4);
  Arrow(p, {8, 7.5}, {2.5, 7.5}, kBlue, 1.5, 3.6);
  Arrow(p, {8, 7.5}, {13.5, 7.5}, kBlue, 1.5, 3.6);
}

// A note: filled head, stem and flag.
void Note(QPainter& p, QPointF head, const QColor& c, qreal scale = 1.0) {
  p.save();
  p.translate(head);
  p.scale(scale, scale);
  // Only the head is tilted and scaled by the painter, so the transform is dropped again before
  // the stem, which has to stay upright.
  p.rotate(-20);
  Fill(p, [] { QPainterPath e; e.addEllipse(QPointF(0, 0), 2.4, 1.7); return e; }(), c);
  p.restore();
  // With the painter's scale gone, the offsets are multiplied by hand, while the line width stays
  // 1.2 at any scale. A head at (4.5, 12) and a scale of 1 put the top of the stem at (6.6, 2.5).
  const QPointF top = head + QPointF(2.1, -9.5) * scale;
  Segment(p, head + QPointF(2.1, -0.6) * scale, top, c, 1.2);
  QPainterPath flag;
  flag.moveTo(top);
  flag.cubicTo(top + QPointF(0.5, 2.5) * scale, top + QPointF(4, 3) * scale, top + QPointF(3, 6) * scale);
  Stroke(p, flag, c, 1.2);
}

void TbPitchShift(QPainter& p) {
  Note(p, {4.5, 12}, kPurple);
  Arrow(p, {12.5, 7}, {12.5, 0.8}, kGreen, 1.4, 3.2);
  Arrow(p, {12.5, 8}, {12.5, 14.2}, kRed, 1.4, 3.2);
}

void TbSpectrum(QPainter& p) {
  const qreal h[] = {5, 9, 13, 10, 7, 11, 6, 3};
  for (int i = 0; i < 8; ++i) {
    // The hue moves from 190 to 274, from cyan-blue to violet. All bars stand on y = 14.5, and the
    // last of them ends at x = 15.3.
    const QColor c = QColor::fromHsv(190 + i * 12, 170, 200);
    Box(p, QRectF(0.5 + i * 1.9, 14.5 - h[i], 1.5, h[i]), c, {}, 0);
  }
}

void TbCentrisol(QPainter& p) {
  Circle(p, {8, 7.5}, 6.5, {}, kGrey, 1.0);
  Circle(p, {8, 7.5}, 4.0, {}, kTeal, 1.3);
  Circle(p, {8, 7.5}, 1.6, kPurple, {});
}

void TbBeatAnalysis(QPainter& p) {
  // A metronome.
  Shape(p, Polygon({{5.5, 0.5}, {10.5, 0.5}, {14.0, 14.5}, {2.0, 14.5}}), QColor(0xc8, 0x93, 0x4e), QColor(0x7d, 0x55, 0x22));
  Box(p, QRectF(4.5, 9.5, 7, 3), kPaper, {}, 0.5);
  Segment(p, {8, 11}, {12.5, 2}, kInk, 1.3);
  Circle(p, {11.2, 4.6}, 1.2, kRed, {});
}

void TbStereo(QPainter& p) {
  // Both colours are partly transparent, so the area where the circles overlap shows a mixture of
  // the two.
  Circle(p, {5.5, 7.5}, 4.5, QColor(0x2b, 0x72, 0xcc, 70), kBlue, 1.3);
  Circle(p, {10.5, 7.5}, 4.5, QColor(0x7a, 0x52, 0xc0, 70), kPurple, 1.3);
}
void TbMono(QPainter& p) {
  Circle(p, {8, 7.5}, 5.5, QColor(0x2b, 0x72, 0xcc, 70), kBlue, 1.3);
  Circle(p, {8, 7.5}, 1.3, kBlue, {});
}

void TbSampleRate(QPainter& p) {
  Stroke(p, Wave(QRectF(1, 1.5, 14, 8), 1.0), kGrey, 0.8);
  for (int i = 0; i < 8; ++i) {
    const qreal t = i / 7.0;
    // Repeats the formula of Wave for the rectangle above, whose centre is 5.5 and half height 4,
    // so that the dots lie on the curve. If the rectangle changes, these numbers must change with
    // it.
    const QPointF pt(1 + t * 14, 5.5 - std::sin(t * 2 * std::numbers::pi) * 4);
    Segment(p, {pt.x(), 5.5}, pt, kTealLight, 0.8);
    Circle(p, pt, 1.0, kTeal, {});
  }
  Arrow(p, {4, 13}, {12, 13}, kBlue, 1.2, 2.8);
}

void LoopArrow(QPainter& p, QPointF c, qreal r, const QColor& col) {
  QPainterPath ring;
  ring.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 120);
  // Sweeping counter-clockwise from 120 degrees by 300 ends at 60 degrees and leaves a gap of 60
  // degrees at the top, where the arrow head goes.
  ring.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 120, 300);
  Stroke(p, ring, col, 1.5);
  const QPointF end = ring.pointAtPercent(1.0);
  // The head follows the path's own direction at its end. Qt gives that angle counter-clockwise,
  // while y grows downwards, hence the minus before the sine. At the end of this ring the angle is
  // about 150 degrees, which points up and to the left.
  const qreal a = ring.angleAtPercent(1.0) * std::numbers::pi / 180;
  const QPointF u(std::cos(a), -std::sin(a)), n(-u.y(), u.x());
  Fill(p, Polygon({end + u * 2.2, end - u * 0.6 + n * 2.2, end - u * 0.6 - n * 2.2}), col);
}

void TbAutocorrelate(QPainter& p) {
  LoopArrow(p, {8, 7.5}, 5.5, kBlue);
  Stroke(p, Wave(QRectF(4.5, 5, 7, 5), 1.0), kWave, 1.2);
}

void TbLoopProcessing(QPainter& p) {
  LoopArrow(p, {7, 8}, 5.0, kBlue);
  // A spark: the loop is worked on.
  const QPointF c(13, 3);
  for (int i = 0; i < 4; ++i) {
    const qreal a = i * std::numbers::pi / 4;
    Segment(p, c + QPointF(std::cos(a), std::sin(a)) * 2.6, c - QPointF(std::cos(a), std::sin(a)) * 2.6, kOrange, 1.1);
  }
}

void Dashed(QPainter& p, const QRectF& r) {
  QPen pen(kSlate, 1.0, Qt::CustomDashLine);
  // The pattern is measured in pen widths. The pen is 1.0 wide, so here it means dashes of 2 units
  // and gaps of 1.5; another width would stretch both.
  pen.setDashPattern({2, 1.5});
  p.setPen(pen);
  // The tint is nearly clear, but it still covers what is below it, so callers draw the frame
  // first and their picture on top.
  p.setBrush(QColor(0x2b, 0x72, 0xcc, 40));
  p.drawRect(r);
}

void TbSelectLoop(QPainter& p) {
  Dashed(p, QRectF(0.5, 0.5, 15, 14));
  LoopArrow(p, {8, 7.5}, 4.0, kBlue);
}
void TbSelectAll(QPainter& p) {
  Dashed(p, QRectF(0.5, 0.5, 15, 14));
  WaveAcross(p, 3.5, 8, 2.0);
}

void Magnet(QPainter& p, qreal x, qreal y, qreal s) {
  QPainterPath u;
  u.moveTo(x, y);
  u.lineTo(x, y + 4 * s);
  // Goes from the left side through the bottom to the right. arcTo adds the short line from y + 4
  // * s to the arc's start at y + 4.5 * s. With s = 1 the magnet is 7 units wide and its curve
  // reaches y + 8.
  u.arcTo(QRectF(x, y + 1 * s, 7 * s, 7 * s), 180, 180);
  u.lineTo(x + 7 * s, y);
  Stroke(p, u, kRed, 2.4 * s);
  // The poles repeat the start and width of the red stroke, so their round caps cover the red ones
  // exactly.
  Segment(p, {x, y}, {x, y + 1.4 * s}, kSteel, 2.4 * s);
  Segment(p, {x + 7 * s, y}, {x + 7 * s, y + 1.4 * s}, kSteel, 2.4 * s);
}

void TbNoSnap(QPainter& p) {
  Magnet(p, 4.5, 2.0, 1.0);
  Segment(p, {1.5, 13.5}, {14.5, 1.5}, kSlate, 1.6);
}
void TbSnapZero(QPainter& p) {
  Magnet(p, 1.5, 1.0, 0.85);
  Segment(p, {1, 11.5}, {15, 11.5}, kGrey, 0.8);
  Stroke(p, Wave(QRectF(8, 8, 7.5, 7), 1.0), kWave, 1.3);
  // The dot marks the wave's middle crossing: one cycle over QRectF(8, 8, 7.5, 7) passes its
  // centre line at x = 11.75 and y = 11.5.
  Circle(p, {11.75, 11.5}, 1.2, kBlue, {});
}
void TbSnapMarkers(QPainter& p) {
  Magnet(p, 1.5, 1.0, 0.85);
  Segment(p, {11.5, 1}, {11.5, 14.5}, kOrange, 1.3);
  Fill(p, Polygon({{11.5, 1}, {15.5, 3}, {11.5, 5}}), kOrange);
}

void TbExternalEdit(QPainter& p) {
  Shape(p, Polygon({{1.5, 1.5}, {8.5, 1.5}, {10.5, 3.5}, {10.5, 14.5}, {1.5, 14.5}}), kPaper, kPaperEdge);
  Stroke(p, Wave(QRectF(2.5, 6, 7, 5), 1.5), kWave, 1.1);
  p.save();
  p.translate(12, 8);
  // The pencil is drawn upright with its point at (0, 6) and then turned clockwise by 35 degrees,
  // which brings the point to about (8.6, 12.9), on the page.
  p.rotate(35);
  Box(p, QRectF(-1.5, -7, 3, 10), kFolder, kFolderEdge, 0.3);
  Fill(p, Polygon({{-1.5, 3}, {1.5, 3}, {0, 6}}), kInk);
  p.restore();
}

// --- zoom ----------------------------------------------------------------------------------

void Lens(QPainter& p, QPointF c = {6.5, 6}, qreal r = 4.8) {
  // The handle starts 0.72 * r away on both axes, about 1.02 of the radius from the centre. The
  // disc must come second, so that it covers the inner half of the handle's round cap.
  Segment(p, c + QPointF(r * 0.72, r * 0.72), c + QPointF(r * 1.75, r * 1.75), kSlate, 2.4);
  Circle(p, c, r, QColor(0xe6, 0xf1, 0xfd), kSlate, 1.4);
}
void PlusMinus(QPainter& p, QPointF c, bool plus, qreal s = 2.5) {
  Segment(p, c - QPointF(s, 0), c + QPointF(s, 0), kBlue, 1.5);
  if (plus) Segment(p, c - QPointF(0, s), c + QPointF(0, s), kBlue, 1.5);
}
void TbZoomIn(QPainter& p) {
  Lens(p);
  PlusMinus(p, {6.5, 6}, true);
}
void TbZoomOut(QPainter& p) {
  Lens(p);
  PlusMinus(p, {6.5, 6}, false);
}
void TbZoomInVertical(QPainter& p) {
  Lens(p, {6, 6}, 4.5);
  PlusMinus(p, {6, 6}, true, 2.2);
  Arrow(p, {14.5, 7.5}, {14.5, 0.8}, kBlue, 1.1, 2.4);
  Arrow(p, {14.5, 7.5}, {14.5, 14.2}, kBlue, 1.1, 2.4);
}
void TbZoomOutVertical(QPainter& p) {
  Lens(p, {6, 6}, 4.5);
  PlusMinus(p, {6, 6}, false, 2.2);
  // These arrows point towards the middle, at 7.5, where those of TbZoomInVertical point away from
  // it; the direction and the missing upright stroke in the lens tell the two apart.
  Arrow(p, {14.5, 0.8}, {14.5, 5.5}, kBlue, 1.1, 2.4);
  Arrow(p, {14.5, 14.2}, {14.5, 9.5}, kBlue, 1.1, 2.4);
}
void TbZoomSelection(QPainter& p) {
  Dashed(p, QRectF(0.5, 0.5, 11, 10));
  Lens(p, {8.5, 8}, 4.0);
}
void TbZoomAll(QPainter& p) {
  Arrow(p, {8, 2.5}, {0.8, 2.5}, kBlue, 1.2, 2.6);
  Arrow(p, {8, 2.5}, {15.2, 2.5}, kBlue, 1.2, 2.6);
  Lens(p, {6.5, 8.5}, 3.6);
}
void TbZoomSample(QPainter& p) {
  Stroke(p, Wave(QRectF(0.5, 1, 15, 6), 2.0), kWave, 1.1);
  Lens(p, {7, 9}, 3.6);
}

// --- transport -----------------------------------------------------------------------------

QPainterPath PlayShape(qreal x, qreal y, qreal w, qreal h) { return Polygon({{x, y}, {x + w, y + h / 2}, {x, y + h}}); }
const QColor kPlayEdge(0x1f, 0x6b, 0x2b);

void TbPlayCursor(QPainter& p) {
  Segment(p, {2.5, 0.5}, {2.5, 14.5}, kRed, 1.3);
  Shape(p, PlayShape(5.5, 2.5, 9, 10), kGreen, kPlayEdge);
}
void TbPlayStart(QPainter& p) {
  Box(p, QRectF(2, 2.5, 2, 10), kSlate, {}, 0);
  Shape(p, PlayShape(5.5, 2.5, 9, 10), kGreen, kPlayEdge);
}
void TbStop(QPainter& p) { Box(p, QRectF(3.5, 3.0, 9, 9), kRed, QColor(0x8f, 0x25, 0x1f), 1.0); }
void TbLoopPlay(QPainter& p) {
  Shape(p, PlayShape(1.5, 2.0, 7, 8), kGreen, kPlayEdge);
  LoopArrow(p, {11, 10}, 3.4, kBlue);
}
void TbGoStart(QPainter& p) {
  Box(p, QRectF(1.5, 3.0, 2, 9), kSlate, {}, 0);
  Fill(p, Polygon({{9.0, 3.0}, {4.0, 7.5}, {9.0, 12.0}}), kBlue);
  Fill(p, Polygon({{14.5, 3.0}, {9.5, 7.5}, {14.5, 12.0}}), kBlue);
}
// The pictures for the end, here and for loop and selection below, mirror those for the start, so
// editing a start picture changes its partner as well.
void TbGoEnd(QPainter& p) { Mirrored<TbGoStart>(p); }
void TbGoLoopStart(QPainter& p) {
  QPainterPath bracket;
  bracket.moveTo(5.5, 1.5);
  bracket.lineTo(2.5, 1.5);
  bracket.lineTo(2.5, 13.5);
  bracket.lineTo(5.5, 13.5);
  Stroke(p, bracket, kOrange, 1.6);
  Fill(p, Polygon({{14.5, 3.0}, {6.5, 7.5}, {14.5, 12.0}}), kBlue);
}
void TbGoLoopEnd(QPainter& p) { Mirrored<TbGoLoopStart>(p); }
void TbGoSelectionStart(QPainter& p) {
  Box(p, QRectF(2.5, 0.5, 8, 14), QColor(0x2b, 0x72, 0xcc, 60), {}, 0);
  Segment(p, {2.5, 0.5}, {2.5, 14.5}, kBlue, 1.2);
  Fill(p, Polygon({{15.0, 3.5}, {5.0, 7.5}, {15.0, 11.5}}), kSlate);
}
void TbGoSelectionEnd(QPainter& p) { Mirrored<TbGoSelectionStart>(p); }

// --- MIDI modes ----------------------------------------------------------------------------

void TbMultiMode(QPainter& p) {
  // A preset on each of several channels.
  const QColor fills[] = {kTealLight, kOrangeLight, kPurpleLight};
  const QColor edges[] = {kTeal, kOrange, kPurple};
  // Each card lies 3 units further right and down and covers part of the one before. The last one
  // spans 6.5 to 15.5 by 6.5 to 14.5, and the keyboard drawn after the loop belongs on it.
  for (int i = 0; i < 3; ++i) {
    const QRectF r(0.5 + i * 3, 0.5 + i * 3, 9, 8);
    Box(p, r, fills[i], edges[i], 1.2);
  }
  Keys(p, QRectF(7.5, 8.5, 7, 5), 3, kPurple);
}
void TbPolyMode(QPainter& p) {
  // A chord: several notes at once on one channel.
  for (const qreal y : {2.0, 7.0, 12.0}) Segment(p, {0.5, y}, {15.5, y}, kSteel, 0.8);
  for (const qreal y : {12.0, 7.0, 2.0}) {
    p.save();
    p.translate(6.0, y);
    p.rotate(-20);
    Fill(p, [] { QPainterPath e; e.addEllipse(QPointF(0, 0), 2.5, 1.7); return e; }(), kPurple);
    p.restore();
  }
  Segment(p, {8.3, 11.5}, {8.3, 0.5}, kPurple, 1.2);
}
void TbOmniMode(QPainter& p) {
  Circle(p, {8, 7.5}, 2.3, kBlue, {});
  for (int i = 0; i < 8; ++i) {
    const qreal a = i * std::numbers::pi / 4;
    const QPointF u(std::cos(a), std::sin(a));
    Arrow(p, QPointF(8, 7.5) + u * 3.6, QPointF(8, 7.5) + u * 7.3, kBlue, 1.0, 2.2);
  }
}

// --- sample view ---------------------------------------------------------------------------

void Flag(QPainter& p, qreal x, const QColor& c) {
  Segment(p, {x, 1}, {x, 14.5}, c, 1.2);
  Fill(p, Polygon({{x, 1}, {x + 3.5, 2.8}, {x, 4.6}}), c);
}
void TbLoopMarkers(QPainter& p) {
  WaveAcross(p, 6, 6, 2.0, kGrey);
  Flag(p, 3.5, kOrange);
  Flag(p, 11.5, kOrange);
}
void TbNoteMarkers(QPainter& p) {
  WaveAcross(p, 7, 6, 2.0, kGrey);
  Note(p, {7, 11}, kPurple, 0.9);
}
void TbBeatMarkers(QPainter& p) {
  WaveAcross(p, 7, 6, 2.0, kGrey);
  // The first stroke goes down to 6.0 and the others to 4.0, so that it stands out. Comparing with
  // == is exact here, because x holds the same literal 2.5.
  for (qreal x : {2.5, 6.5, 10.5, 14.5}) Segment(p, {x, 1}, {x, x == 2.5 ? 6.0 : 4.0}, kRed, 1.3);
}
void TbZeroThreshold(QPainter& p) {
  QPen pen(kRed, 1.0, Qt::CustomDashLine);
  pen.setDashPattern({2, 1.5});
  p.setPen(pen);
  // The two dashed lines lie 2 units above and below the zero line at 7.5, on which the wave is
  // centred as well.
  p.drawLine(QPointF(0.5, 5.5), QPointF(15.5, 5.5));
  p.drawLine(QPointF(0.5, 9.5), QPointF(15.5, 9.5));
  Segment(p, {0.5, 7.5}, {15.5, 7.5}, kGrey, 0.8);
  Stroke(p, Wave(QRectF(0.5, 1, 15, 13), 2.0, 1.0, true), kWave, 1.2);
}
void TbGrid(QPainter& p) {
  Box(p, QRectF(0.5, 0.5, 15, 14), kPaper, kSlate, 0.5);
  for (qreal x : {4.5, 8.0, 11.5}) Segment(p, {x, 1}, {x, 14}, kBlueLight, 0.9);
  for (qreal y : {4.0, 7.5, 11.0}) Segment(p, {1, y}, {15, y}, kBlueLight, 0.9);
  WaveAcross(p, 3.5, 8, 1.5);
}
void TbAutoscroll(QPainter& p) {
  WaveAcross(p, 1, 7, 2.0, kGrey);
  Arrow(p, {1.5, 11.5}, {9.0, 11.5}, kBlue, 1.5, 3.4);
  Arrow(p, {7.0, 11.5}, {14.5, 11.5}, kBlue, 1.5, 3.4);
}
// A time ruler with its ticks.
void Ruler(QPainter& p) {
  Box(p, QRectF(0.5, 9.5, 15, 5), QColor(0xfb, 0xe9, 0xb7), QColor(0xa8, 0x72, 0x10), 0.5);
  // The ticks hang from the ruler's upper edge, every second one shorter, and run from x = 2 to
  // 14.25.
  for (int i = 0; i < 8; ++i) Segment(p, {2 + i * 1.75, 9.5}, {2 + i * 1.75, i % 2 ? 11.5 : 12.5}, kInk, 0.8);
}
void TbTimeSamples(QPainter& p) {
  Ruler(p);
  for (int i = 0; i < 6; ++i) Circle(p, {2.0 + i * 2.4, 4.5 - std::sin(i * 1.2) * 3}, 1.0, kTeal, {});
}
void TbTimeSeconds(QPainter& p) {
  Ruler(p);
  Circle(p, {8, 4.5}, 4.0, kPaper, kSlate, 1.1);
  Segment(p, {8, 4.5}, {8, 1.8}, kInk, 1.0);
  Segment(p, {8, 4.5}, {10, 4.5}, kInk, 1.0);
}
void TbTimeBars(QPainter& p) {
  Ruler(p);
  Segment(p, {4.5, 0.5}, {4.5, 8}, kSlate, 1.3);
  Segment(p, {11.5, 0.5}, {11.5, 8}, kSlate, 1.3);
  for (qreal x : {6.2, 8.0, 9.8}) Circle(p, {x, 4.2}, 0.9, kRed, {});
}
void TbLevelPercent(QPainter& p) {
  Circle(p, {4.5, 3.8}, 2.4, {}, kSlate, 1.3);
  Circle(p, {11.5, 11.2}, 2.4, {}, kSlate, 1.3);
  Segment(p, {13, 1.5}, {3, 13.5}, kBlue, 1.5);
}
void TbLevelDecimal(QPainter& p) {
  Box(p, QRectF(1.5, 0.5, 5, 14), QColor(0xfb, 0xe9, 0xb7), QColor(0xa8, 0x72, 0x10), 0.5);
  // Seven ticks from 1.5 to 13.5 cover the same height as the wave beside them, and the middle
  // one, i = 3 at 7.5, marks its zero line.
  for (int i = 0; i < 7; ++i) Segment(p, {1.5, 1.5 + i * 2}, {i % 2 ? 3.5 : 5.0, 1.5 + i * 2}, kInk, 0.8);
  Stroke(p, Wave(QRectF(8, 1.5, 7, 12), 1.0), kWave, 1.2);
  Circle(p, {8.0, 7.5}, 1.1, kBlue, {});
}
void TbLevelDb(QPainter& p) {
  // The gradient's points are in grid units and scale with the picture. It runs upwards, from
  // green at y = 14.5 through yellow at 4.7 to red at 0.5. Shape accepts plain colours only, so
  // pen and brush are set directly.
  QLinearGradient g(0, 14.5, 0, 0.5);
  g.setColorAt(0.0, kGreen);
  g.setColorAt(0.7, QColor(0xe8, 0xc5, 0x22));
  g.setColorAt(1.0, kRed);
  p.setPen(Line(kInk, 0.8));
  p.setBrush(g);
  p.drawRect(QRectF(2.5, 0.5, 4, 14));
  // Ticks closer together towards the top, as decibels lie.
  for (qreal y : {1.5, 2.8, 4.6, 7.2, 11.0}) Segment(p, {9, y}, {13.5, y}, kInk, 0.9);
}

// The audition's buttons: a triangle that plays, a square that stops.
void AuditionPlay(QPainter& p) {
  QPainterPath t;
  t.moveTo(3.5, 2.5);
  t.lineTo(13.5, 8);
  t.lineTo(3.5, 13.5);
  t.closeSubpath();
  Shape(p, t, kGreen, kInk, 0.9);
}
void AuditionStop(QPainter& p) { Box(p, QRectF(4, 4, 8, 8), kSlate, kInk, 0.8); }

// --- tables --------------------------------------------------------------------------------

struct IconRow {
  int id;
  Draw draw;
};
// The order here is the order in which CorvelIconIds lists the ids, and a lookup takes the first
// row that matches. The last rows borrow toolbar drawings; these use 15 of the 16 units in height,
// so a strip at the bottom stays clear.
const IconRow kIcons[] = {
    {kIconTarrowBank, TarrowBank},     {kIconQvxBank, QvxBank},
    {kIconQvxRomBank, QvxRomBank},     {kIconK6Bank, K6Bank},
    {kIconObjectFolder, ObjectFolder}, {kIconMultisetup, Multisetup},
    {kIconPreset, Preset},             {kIconSample, Sample},
    {kIconSamplerMemory, SamplerMemory}, {kIconLinks, Links},
    {kIconVoiceProcessing, VoiceProcessing}, {kIconVoicesZones, VoicesZones},
    {kIconRomSample, RomSample},       {kIconDesktop, Desktop},
    {kIconComputer, Computer},         {kIconDriveFixed, DriveFixed},
    {kIconDriveRemovable, DriveRemovable}, {kIconDriveCd, DriveCd},
    {kIconFolderClosed, FolderClosed}, {kIconFolderOpen, FolderOpen},
    {kIconAudioFile, AudioFile},       {kIconLibrary, Library},
    {kIconNoObject, NoObject},         {kIconAuditionPlay, AuditionPlay},
    {kIconAuditionStop, AuditionStop},
    {kIconZoomIn, TbZoomIn},           {kIconZoomOut, TbZoomOut},
    {kIconZoomAll, TbZoomAll},         {kIconPlayFromStart, TbPlayStart},
};

struct ButtonRow {
  // Also the key by which the toolbar table names its buttons. 33308 to 33311 repeat the values of
  // CorvelGoToCommand, so the two have to change together.
  int command;
  const char* tip;
  Draw draw;
};
// The name each button shows as its tip is the short form of its command's
// prompt, or its menu item's text.
const ButtonRow kButtons[] = {
    {32784, "Up", TbUp},
    {32782, "Back", TbBack},
    {32783, "Forward", TbForward},
    {33308, "Go to Preset Globals View", TbGoGlobals},
    {33309, "Go to Voice/Zone View", TbGoZones},
    {33310, "Go to Links View", TbGoLinks},
    {33311, "Go to Voice Processing View", TbGoProcessing},
    {32809, "New", TbNew},
    {32810, "Open", TbOpen},
    {32811, "Save", TbSave},
    {57635, "Cut", TbCut},
    {57634, "Copy", TbCopy},
    {57637, "Paste", TbPaste},
    {57643, "Undo", TbUndo},
    {57644, "Redo", TbRedo},
    {32922, "Hide Object Numbers", TbHideNumbers},
    {32923, "Show Object Numbers", TbShowNumbers},
    {32924, "Show Bank and Program Numbers", TbBankProgram},
    {59409, "Large Icons", TbLargeIcons},
    {59408, "Small Icons", TbSmallIcons},
    {59410, "List", TbList},
    {59411, "Details", TbDetails},
    {32988, "Keyboard", TbKeyboard},
    {57667, "Help Topics", TbHelp},
    {32951, "Audition From MIDI", TbAuditionMidi},
    {32874, "Truncate", TbTruncate},
    {32875, "Fade", TbFade},
    {32876, "Normalize", TbNormalize},
    {32880, "Adjust Gain", TbGain},
    {32881, "DC Filter", TbDcFilter},
    {32877, "Reverse", TbReverse},
    {32879, "Swap Channels", TbSwapChannels},
    {32901, "Bit Reduction", TbBitReduction},
    {32899, "Time Compress/Expand", TbTimeStretch},
    {32900, "Pitch Shift", TbPitchShift},
    {33304, "Spectramesh", TbSpectrum},
    {33307, "Centrisol", TbCentrisol},
    {32987, "Beat Analysis", TbBeatAnalysis},
    {32904, "Convert to Stereo", TbStereo},
    {32903, "Convert to Mono", TbMono},
    {32898, "Convert Sample Rate", TbSampleRate},
    {32819, "Autocorrelate Loop", TbAutocorrelate},
    {32902, "Loop Processing", TbLoopProcessing},
    {32894, "Select Loop", TbSelectLoop},
    {32895, "Select All", TbSelectAll},
    {32998, "No Snap", TbNoSnap},
    {32953, "Snap to Zero Crossings", TbSnapZero},
    {32997, "Snap to Markers", TbSnapMarkers},
    {32972, "External Edit", TbExternalEdit},
    {32890, "Zoom In", TbZoomIn},
    {32891, "Zoom Out", TbZoomOut},
    {32896, "Zoom In Vertically", TbZoomInVertical},
    {32897, "Zoom Out Vertically", TbZoomOutVertical},
    {32892, "Zoom to Selection", TbZoomSelection},
    {32893, "Zoom to All", TbZoomAll},
    {32952, "Zoom to Sample", TbZoomSample},
    {32884, "Play from Cursor", TbPlayCursor},
    {32883, "Play from Start", TbPlayStart},
    {32882, "Stop", TbStop},
    {32885, "Loop Play", TbLoopPlay},
    {32886, "Go to Start", TbGoStart},
    {32887, "Go to End", TbGoEnd},
    {32828, "Go to Loop Start", TbGoLoopStart},
    {32829, "Go to Loop End", TbGoLoopEnd},
    {32888, "Go to Beginning of Selection", TbGoSelectionStart},
    {32889, "Go to End of Selection", TbGoSelectionEnd},
    {32948, "Multi Mode", TbMultiMode},
    {32949, "Poly Mode", TbPolyMode},
    {32950, "Omni Mode", TbOmniMode},
    {41016, "Show Loop Markers", TbLoopMarkers},
    {41017, "Show Note Markers", TbNoteMarkers},
    {41015, "Show Beat Markers", TbBeatMarkers},
    {41018, "Show Zero Crossing Threshold", TbZeroThreshold},
    {41013, "Show Grid", TbGrid},
    {41019, "Autoscroll", TbAutoscroll},
    {41001, "Display Time in Samples", TbTimeSamples},
    {41002, "Display Time in Seconds", TbTimeSeconds},
    {41006, "Display Time in Bar:Beats", TbTimeBars},
    {41003, "Display Level in Percent", TbLevelPercent},
    {41004, "Display Level in Decimal", TbLevelDecimal},
    {41005, "Display Level in dB", TbLevelDb},
};

// One command may stand in several bars, as 59409 does in 101 and 9003. Each needs a row in
// kButtons to get a picture.
struct ToolbarRow {
  int id;
  std::vector<uint16_t> commands;  // 0: a separator
};
const std::vector<ToolbarRow>& ToolbarTable() {
  static const std::vector<ToolbarRow> table = {
      {101, {32784, 32782, 32783, 33308, 33309, 33310, 33311, 0, 32809, 32810, 32811, 0, 57635, 57634, 57637, 0, 57643,
             57644, 0, 32922, 32923, 32924, 0, 59409, 59408, 59410, 59411, 0, 32988, 0, 57667}},
      {290, {32951, 0, 32874, 32875, 32876, 32880, 32881, 32877, 32879, 32901, 32899, 32900, 33304, 33307, 0, 32987, 0,
             32904, 32903, 32898, 0, 32819, 32902, 0, 32894, 32895, 0, 32998, 32953, 32997, 0, 32972}},
      {298, {32890, 32891, 32896, 32897, 32892, 32893, 32952}},
      {294, {32884, 32883, 32882, 32885, 0, 32886, 32887, 32828, 32829, 32888, 32889}},
      {405, {32948, 32949, 32950}},
      {9003, {59409, 59408, 59410, 59411}},  // the item pickers' view styles
      {10007, {41016, 41017, 41015, 41018, 0, 41013, 41019, 0, 41001, 41002, 41006, 0, 41003, 41004, 41005}},
  };
  return table;
}

// The drawing at size pixels (and the device pixel ratio), on a grid of 16 units across.
QPixmap Render(Draw draw, QSize size, qreal ratio) {
  // The pixmap is sized in device pixels, but the painter works in logical ones once the ratio is
  // set. A 16 x 16 icon at ratio 2 has 32 x 32 pixels and is still painted across 16 units, only
  // finer.
  QPixmap pm(size * ratio);
  pm.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents, and the drawings leave much of the grid untouched.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The width sets the scale for both axes, which keeps the units square. A size of 32 x 32 gives
  // a factor of 2; a toolbar image of 16 x 15 gives 1 and cuts the grid off at y = 15.
  p.scale(size.width() / 16.0, size.width() / 16.0);
  draw(p);
  return pm;
}

QIcon MakeIcon(Draw draw, std::initializer_list<QSize> sizes, Draw overlay = nullptr) {
  QIcon icon;
  // Each size is drawn at ratios 1 and 2 rather than enlarged, so lines stay sharp on dense
  // screens. The two sizes of CorvelLoadIcon make four pixmaps, 16, 32, 32 and 64 pixels wide,
  // from which QIcon chooses.
  for (const QSize& s : sizes)
    for (const qreal ratio : {1.0, 2.0}) {
      QPixmap pm = Render(draw, s, ratio);
      if (overlay) {
        // Render's scale and antialiasing ended with its painter, so both are set again for the
        // overlay. The block ends this painter before the pixmap goes into the icon.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(s.width() / 16.0, s.width() / 16.0);
        overlay(p);
      }
      icon.addPixmap(pm);
    }
  return icon;
}

// The mark of a symbolic link: a bent arrow on a small white card.
void LinkMark(QPainter& p) {
  // The card fills the lower left corner down to 15.5 and hides the icon beneath it. It needs all
  // 16 units of height, so it suits the square icons and not the toolbar images.
  Box(p, QRectF(0.5, 9.5, 6, 6), kPaper, kInk, 0.8);
  QPainterPath bend;
  bend.moveTo(2.0, 14.2);
  bend.cubicTo(QPointF(2.0, 12.0), QPointF(3.0, 11.6), QPointF(4.2, 11.6));
  Stroke(p, bend, kBlue, 1.1);
  Fill(p, Polygon({{5.9, 11.6}, {3.9, 10.1}, {3.9, 13.1}}), kBlue);
}

// Returns a pointer into the static table, valid for the life of the program, or null for a
// command without a row. The separator 0 has none.
const ButtonRow* ButtonOf(int command) {
  for (const ButtonRow& b : kButtons)
    if (b.command == command) return &b;
  return nullptr;
}
}  // namespace

QIcon CorvelLoadIcon(int id, bool link) {
  // Filled on demand, because pixmaps can be made only once the QGuiApplication exists; the first
  // call has to come after that. The map has no lock, so calls belong on the GUI thread.
  static std::map<std::pair<int, bool>, QIcon> shared;
  // The plain icon and the one with the link mark are kept as separate entries.
  const std::pair key(id, link);
  if (auto it = shared.find(key); it != shared.end()) return it->second;
  for (const IconRow& r : kIcons)
    if (r.id == id) return shared[key] = MakeIcon(r.draw, {QSize(16, 16), QSize(32, 32)}, link ? LinkMark : nullptr);
  // An unknown id gives an empty icon and isn't stored, so the cache holds drawn icons only.
  return {};
}

const std::vector<int>& CorvelIconIds() {
  static const std::vector<int> ids = [] {
    std::vector<int> out;
    for (const IconRow& r : kIcons) out.push_back(r.id);
    return out;
  }();
  return ids;
}

QIcon CorvelToolbarIcon(int command) {
  static std::map<int, QIcon> shared;
  if (auto it = shared.find(command); it != shared.end()) return it->second;
  const ButtonRow* b = ButtonOf(command);
  // Returns before the cache is touched, as shared[command] would otherwise leave an empty entry
  // behind.
  if (!b) return {};
  return shared[command] = MakeIcon(b->draw, {kCorvelToolbarImageSize});
}

QString CorvelToolbarTip(int command) {
  const ButtonRow* b = ButtonOf(command);
  // An unknown command gives a null string, which callers can tell from a tip with isNull or
  // isEmpty.
  return b ? QString::fromUtf8(b->tip) : QString();
}

const CorvelToolbarResource* CorvelToolbarResourceOf(int id) {
  // Callers receive pointers into this map. Its elements stay in place when others are added, and
  // nothing is erased, so a pointer remains valid; a vector would move them as it grows.
  static std::map<int, CorvelToolbarResource> made;
  if (auto it = made.find(id); it != made.end()) return &it->second;
  for (const ToolbarRow& t : ToolbarTable()) {
    if (t.id != id) continue;
    CorvelToolbarResource r;
    r.imageWidth = kCorvelToolbarImageSize.width();
    r.imageHeight = kCorvelToolbarImageSize.height();
    // The separators stay in the command list but have no image. The n-th image thus belongs to
    // the n-th command that isn't 0, not to the n-th entry.
    r.commands = t.commands;
    int count = 0;
    // Adds 1 for each button and 0 for each separator. Bar 294 has 11 entries with one separator,
    // so its strip holds 10 images and is 160 pixels wide at 16 each.
    for (uint16_t c : t.commands) count += c != 0;
    // One image per button; the strip keeps its transparency, so the
    // menus' mask grey is never needed and the edges stay smooth.
    QImage strip(r.imageWidth * count, r.imageHeight, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    int x = 0;
    for (uint16_t c : t.commands) {
      if (c == 0) continue;
      // A command without a row leaves its cell transparent. x moves on all the same, so the
      // images after it keep their places.
      if (const ButtonRow* b = ButtonOf(c)) p.drawPixmap(x, 0, Render(b->draw, kCorvelToolbarImageSize, 1.0));
      x += r.imageWidth;
    }
    // Ends the painting before the strip is handed to the resource, so no painter is still open on
    // the image when it is copied.
    p.end();
    r.bitmap = strip;
    return &(made[id] = std::move(r));
  }
  // No bar has this id. The null result isn't remembered, so the table is searched again next
  // time.
  return nullptr;
}
