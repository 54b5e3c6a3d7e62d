/*
 * Renders the program's icon from the SVG text of program_icon_svg using an XML stream reader and
 * QPainter. render paints the supported shapes in document order onto a transparent square of one
 * size, scaling by the viewBox width. program_icon adds renderings at eight sizes to one QIcon,
 * from which Qt picks the nearest.
 */
#include "platform/gui/program_icon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {
// Qt draws SVG only through a module this build does without; the icon keeps to the shapes
// drawn here: rect (with rx), circle and polygon, each with a plain fill colour.
void draw_shape(QPainter& p, const QXmlStreamReader& xml) {
    const QXmlStreamAttributes a = xml.attributes();
    // Missing or unparsable numeric attributes read as 0.
    const auto num = [&a](const char* name) { return a.value(QLatin1String(name)).toDouble(); };
    const QColor fill(a.value(QLatin1String("fill")).toString());
    // A shape whose fill QColor cannot parse, including a shape with no fill at all, is skipped.
    if (!fill.isValid()) return;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const auto name = xml.name();
    if (name == QLatin1String("rect")) {
        const double rx = num("rx");
        // rx also serves as ry, and an absent rx gives square corners.
        p.drawRoundedRect(QRectF(num("x"), num("y"), num("width"), num("height")), rx, rx);
    } else if (name == QLatin1String("circle")) {
        p.drawEllipse(QPointF(num("cx"), num("cy")), num("r"), num("r"));
    } else if (name == QLatin1String("polygon")) {
        QPolygonF polygon;
        const QStringList coords = a.value(QLatin1String("points")).toString().split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
        // Coordinates pair up in order: "0,0 10,0 5,8" gives three points, and an odd trailing
        // number is dropped.
        for (int i = 0; i + 1 < coords.size(); i += 2) polygon << QPointF(coords[i].toDouble(), coords[i + 1].toDouble());
        p.drawPolygon(polygon);
    }
}

QImage render(const QByteArray& svg, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("svg")) {
            // The viewBox is split on spaces only. Only its width is used, for both axes, and
            // min-x and min-y are not applied: "0 0 64 64" at size 16 scales by 0.25.
            const QStringList box = xml.attributes().value(QLatin1String("viewBox")).toString().split(' ', Qt::SkipEmptyParts);
            const double width = box.size() == 4 ? box[2].toDouble() : 0;
            // Without a usable width, shapes are drawn unscaled, in pixel units.
            if (width > 0) p.scale(size / width, size / width);
        } else {
            draw_shape(p, xml);
        }
    }
    return image;
}
}  // namespace

QIcon program_icon() {
    const QByteArray svg = program_icon_svg();
    // An empty source gives a null icon.
    if (svg.isEmpty()) return {};
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(render(svg, size)));
    return icon;
}
