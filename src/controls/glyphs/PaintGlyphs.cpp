// Paints the images of the shared controls into PNG files: the navigator glyphs, the date-picker,
// query-by-example and notes buttons, and the calendar dialog's background. Run at build time; the
// images are then compiled into the controls library as Qt resources.
//
// Every glyph holds the normal and the disabled image side by side, each 16 x 16 (20 x 20 for the
// buttons of 28 x 28); the disabled image is the same drawing in grey.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter &, const QColor &ink)>;

// Doubles as the mark of the enabled state: the notes drawings in main compare their ink with this
// colour, so an enabled cell drawn with another ink would come out as a disabled notes sheet.
const QColor Blue(47, 124, 187);
const QColor Grey(150, 150, 150);

// Draws with the pen and brush already on the painter. Under the defaults set by glyphImage that
// is a solid ink shape without an outline.
void triangle(QPainter &p, QPointF a, QPointF b, QPointF c) {
    p.drawPolygon(QPolygonF{a, b, c});
}

// Every glyph is drawn on a 16 x 16 grid; larger cells scale it.
const QList<QPair<QString, Drawing>> &navigatorGlyphs() {
    // Each name becomes the stem of a PNG file. The drawings that ignore their ink parameter rely
    // on the brush glyphImage sets before calling them; those that stroke lines need the ink to
    // build a pen.
    static const QList<QPair<QString, Drawing>> glyphs{
        {QStringLiteral("dbn_primero"),
         [](QPainter &p, const QColor &) {
             // The bar ends at x = 5 and the triangle's tip is at x = 6, which leaves a gap of one
             // unit so the two shapes stay apart.
             p.drawRect(QRectF(3, 3, 2, 10));
             triangle(p, {12, 3}, {12, 13}, {6, 8});
         }},
        {QStringLiteral("dbn_anterior"),
         [](QPainter &p, const QColor &) {
             triangle(p, {11, 3}, {11, 13}, {5, 8});
         }},
        {QStringLiteral("dbn_proximo"),
         [](QPainter &p, const QColor &) {
             triangle(p, {5, 3}, {5, 13}, {11, 8});
         }},
        {QStringLiteral("dbn_ultimo"),
         [](QPainter &p, const QColor &) {
             // Mirrors dbn_primero: the tip is at x = 10 and the bar starts at x = 11, with the
             // same gap of one unit.
             triangle(p, {4, 3}, {4, 13}, {10, 8});
             p.drawRect(QRectF(11, 3, 2, 10));
         }},
        {QStringLiteral("dbn_insertar"),
         [](QPainter &p, const QColor &) {
             p.drawRect(QRectF(7, 3, 2, 10));
             p.drawRect(QRectF(3, 7, 10, 2));
         }},
        {QStringLiteral("dbn_borrar"), [](QPainter &p, const QColor &) { p.drawRect(QRectF(3, 7, 10, 2)); }},
        {QStringLiteral("dbn_editar"),
         [](QPainter &p, const QColor &) {
             // A pencil from the lower left to the upper right.
             p.drawPolygon(QPolygonF{{3, 13}, {4, 10}, {11, 3}, {13, 5}, {6, 12}});
         }},
        {QStringLiteral("dbn_aplicar"),
         [](QPainter &p, const QColor &ink) {
             // The default state has no pen, so a stroked shape would not show without this one.
             // The change lasts only until glyphImage restores the painter after the cell.
             p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF{{3, 8}, {6.5, 11.5}, {13, 4}});
         }},
        {QStringLiteral("dbn_cancelar"),
         [](QPainter &p, const QColor &ink) {
             p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(4, 4), QPointF(12, 12));
             p.drawLine(QPointF(12, 4), QPointF(4, 12));
         }},
        {QStringLiteral("dbn_refrescar"),
         [](QPainter &p, const QColor &ink) {
             p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::FlatCap));
             p.setBrush(Qt::NoBrush);
             // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
             // The arc therefore starts at the top, runs through left and bottom and ends at the
             // right, leaving the upper right quarter open.
             p.drawArc(QRectF(3.5, 3.5, 9, 9), 90 * 16, 270 * 16);
             // Back from stroking to filling for the arrowhead, which sits on the arc's upper end
             // near (8, 3.5) and points right, into the open quarter.
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             triangle(p, {8, 1}, {8, 7}, {11.5, 4});
         }},
    };
    return glyphs;
}

void calendarGlyph(QPainter &p, const QColor &ink) {
    p.setBrush(Qt::white);
    p.setPen(QPen(ink, 1));
    p.drawRoundedRect(QRectF(2.5, 3.5, 11, 10), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRect(QRectF(2.5, 3.5, 11, 3));
    // The cells start at x = 4, 7 and 10 and at y = 8 and 10.5, so the last one ends at (12, 12),
    // inside the sheet's edge at 13.5.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            p.drawRect(QRectF(4 + column * 3, 8 + row * 2.5, 2, 1.5));
}

void qbeGlyph(QPainter &p, const QColor &ink) {
    // A small table under a magnifying glass.
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 9, 9));
    p.drawLine(QPointF(1.5, 4.5), QPointF(10.5, 4.5));
    p.drawLine(QPointF(5.5, 1.5), QPointF(5.5, 10.5));
    p.setPen(QPen(ink, 1.6));
    // The lens is painted over the table with an alpha of 200 out of 255, so the table's lines
    // still show faintly through it.
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(9, 9), 3.5, 3.5);
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    // The handle starts about 3.7 units from the lens centre, just beyond its radius of 3.5, and
    // so does not run into the glass.
    p.drawLine(QPointF(11.6, 11.6), QPointF(14.5, 14.5));
}

// Takes flags instead of an ink because the sheet has colours of its own. It sets each pen and
// brush it uses and does not depend on the defaults of glyphImage.
void notesGlyph(QPainter &p, bool marked, bool enabled) {
    // A yellow sheet with a folded corner; a red pin when the window has notes. Grey when disabled.
    QPainterPath sheet;
    sheet.moveTo(2.5, 1.5);
    sheet.lineTo(10.5, 1.5);
    sheet.lineTo(13.5, 4.5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(2.5, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(enabled ? QColor(120, 100, 20) : Grey, 1));
    p.setBrush(enabled ? QColor(255, 236, 130) : QColor(230, 230, 230));
    p.drawPath(sheet);
    p.setPen(QPen(enabled ? QColor(150, 130, 60) : Grey, 1));
    // Gives three lines, at y = 6.5, 9 and 11.5; the next value, 14, ends the loop.
    for (double y = 6.5; y < 14; y += 2.5)
        p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    // Painted last so that it covers the ends of the text lines. With its radius it reaches 14.7
    // in both directions, still within the cell of 16 units.
    if (marked) {
        p.setPen(QPen(enabled ? QColor(120, 0, 0) : Grey, 0.8));
        p.setBrush(enabled ? QColor(220, 30, 30) : QColor(200, 200, 200));
        p.drawEllipse(QPointF(11.5, 11.5), 3.2, 3.2);
    }
}

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage of a given size has undefined pixels, so it must be cleared before anything is
    // painted on it.
    image.fill(Qt::transparent);
    return image;
}

// The normal and the disabled image, `cellSize` pixels each, drawn on the 16-unit grid.
QImage glyphImage(int cellSize, const Drawing &drawing) {
    const int states = 2;
    QImage image = blank(cellSize * states, cellSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int state = 0; state < states; ++state) {
        const QColor ink = state == 0 ? Blue : Grey;
        // Saving and restoring around each state keeps the shift and scale from adding up, and
        // undoes the pens and brushes a drawing leaves behind.
        p.save();
        // The shift comes before the scale and so counts in pixels. With a cell size of 20, the
        // second state starts at pixel 20 and the scale of 1.25 puts grid position 16 at pixel 40.
        p.translate(state * cellSize, 0);
        p.scale(cellSize / 16.0, cellSize / 16.0);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        drawing(p, ink);
        p.restore();
    }
    return image;
}

QImage calendarBackground() {
    QImage image = blank(220, 228);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 228);
    gradient.setColorAt(0, QColor(214, 232, 247));
    gradient.setColorAt(1, QColor(255, 255, 255));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawRect(QRectF(0, 0, 220, 22));
    p.setBrush(QColor(47, 124, 187, 60));
    // The ellipse reaches past the right and bottom edges, to 270 on both axes, so only its upper
    // left part shows as a faint curve in the corner.
    p.drawEllipse(QPointF(200, 220), 70, 50);
    return image;
}

bool save(const QImage &image, const QString &folder, const QString &name) {
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

// Exits with 2 for a wrong argument count, 1 when at least one image could not be written and 0
// otherwise, so that a build step can stop on failure.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The result is not checked here: if the folder cannot be made, each save into it fails and is
    // reported by its path.
    QDir().mkpath(folder);
    // In each line below, save stands to the left of `&& ok`, so it still runs after an earlier
    // failure. One run thus reports every image that cannot be written.
    bool ok = true;
    for (const auto &[name, drawing] : navigatorGlyphs())
        ok = save(glyphImage(16, drawing), folder, name) && ok;
    ok = save(glyphImage(20, calendarGlyph), folder, QStringLiteral("Fecha")) && ok;
    ok = save(glyphImage(20, qbeGlyph), folder, QStringLiteral("QBE")) && ok;
    ok = save(glyphImage(20, [](QPainter &p, const QColor &ink) { notesGlyph(p, false, ink == Blue); }), folder,
              QStringLiteral("NOTAS")) &&
         ok;
    ok = save(glyphImage(20, [](QPainter &p, const QColor &ink) { notesGlyph(p, true, ink == Blue); }), folder,
              QStringLiteral("NOTASB")) &&
         ok;
    ok = save(calendarBackground(), folder, QStringLiteral("FondoCalendario")) && ok;
    return ok ? 0 : 1;
}
