/*
 * Builds the About and Donate windows that load_window creates by name, and serves the About
 * window's controls. The About window's model lives in g_about from the moment its view is built
 * until that view is destroyed, so about_window() is null whenever no About view exists. The
 * details link is placed at run time after the introduction's last laid-out glyph rather than at a
 * fixed spot. The follow button sends one relation request at a time.
 */
#include <QDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <memory>

#include "common/addresses.h"
#include "platform/qt_text.h"
#include "platform/url_opener.h"
#include "platform/gui/widgets.h"
#include "shell/gui/about_windows.h"
#include "shell/gui/about_windows_parts.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "shell/window_registry.h"
#include "web/http_request.h"

namespace {
// Replaced by every make_about_window and reset by the view's destroyed signal.
std::unique_ptr<AboutWindow> g_about;

// The link reads on from the introduction: it stands right after the introduction's last glyph
// as the face in use lays it out (a place fixed in pixels lies over the text in a face of
// other metrics), or at the start of the next line where the last one has no room for it.
void place_after_text(QLabel* link, const QLabel* intro) {
    // Moved into the parent's coordinates, since link->move takes those and both labels share the
    // same parent view.
    const QRect area = intro->contentsRect().translated(intro->pos());
    QTextLayout layout(intro->text(), intro->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    // Lines stand as the label draws them: each after the font's leading, on a whole pixel.
    const qreal leading = QFontMetricsF(intro->font()).leading();
    layout.beginLayout();
    qreal height = 0, last_top = 0, last_end = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        last_top = height;
        last_end = line.naturalTextWidth();
        height += line.height();
    }
    layout.endLayout();
    QPoint at(area.left() + static_cast<int>(std::ceil(last_end)), area.top() + static_cast<int>(last_top));
    // If the link would pass the right edge, it drops to the next line. With the area starting at
    // x 16 and 552 wide, a last line ending at 400 puts the link at 416, and a 200-wide link
    // reaches 616 > 568, so it moves to x 16.
    if (at.x() + link->width() > area.right() + 1) at = QPoint(area.left(), area.top() + static_cast<int>(std::ceil(height)));
    link->move(at);
}

QWidget* make_about_window() {
    g_about = std::make_unique<AboutWindow>();
    AboutWindow& w = *g_about;
    auto* view = new QWidget(nullptr, Qt::Window);
    view->setObjectName("AboutWindow");
    view->setWindowTitle(to_qstring("关于v2"));
    view->setFixedSize(597, 399);
    const struct {
        Control& control;
        QRect place;
        bool button;
    } layout[] = {
        {w.title_label, {16, 24, 272, 40}, false},      {w.intro_label, {16, 72, 552, 48}, false},
        {w.details_link, {340, 86, 200, 24}, false},    {w.apology_label, {16, 120, 408, 24}, false},
        {w.donate_button, {16, 232, 88, 24}, true},     {w.sponsor_list_button, {112, 232, 88, 24}, true},
        {w.server_status_button, {208, 232, 88, 24}, true}, {w.follow_button, {304, 232, 104, 24}, true},
        {w.disclaimer_title, {16, 328, 56, 32}, false}, {w.disclaimer_label, {72, 328, 408, 32}, false},
    };
    for (const auto& item : layout) {
        // Labels get a translucent background so the window's own background shows through them.
        if (item.button) make_button(item.control, view, item.place);
        else make_label(item.control, view, item.place)->setAttribute(Qt::WA_TranslucentBackground);
    }
    auto* intro = static_cast<QLabel*>(w.intro_label.view());
    auto* link = static_cast<QLabel*>(w.details_link.view());
    // Top alignment makes the label draw its lines from the top, as place_after_text assumes; any
    // other vertical alignment would shift the text away from the computed spot.
    for (QLabel* label : {intro, link}) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place_after_text(link, intro);
    link->setCursor(Qt::PointingHandCursor);
    w.server_status_button.set_enabled(false);

    w.details_link.on(ControlEvent::LeftPressed, on_about_details_link_pressed);
    w.donate_button.on(ControlEvent::Clicked, on_about_donate_clicked);
    w.sponsor_list_button.on(ControlEvent::Clicked, on_about_sponsor_list_clicked);
    w.server_status_button.on(ControlEvent::Clicked, on_about_server_status_clicked);
    w.follow_button.on(ControlEvent::Clicked, on_about_follow_clicked);
    w.view = view;
    // Resetting here drops the model together with its view, so a later load builds both anew.
    QObject::connect(view, &QObject::destroyed, [] { g_about.reset(); });
    return view;
}

// A stand-in picture for a donate code: a framed tile with its name.
QPixmap donate_picture(const char* name, QColor colour) {
    QImage image(250, 250, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(colour, 6));
    painter.drawRect(image.rect().adjusted(3, 3, -3, -3));
    painter.setPen(colour);
    QFont font = painter.font();
    font.setPixelSize(28);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, to_qstring(name));
    painter.end();
    return QPixmap::fromImage(image);
}

QWidget* make_donate_window() {
    auto* view = new QDialog(nullptr);
    view->setObjectName("DonateWindow");
    view->setWindowTitle(to_qstring("赞助"));
    view->setFixedSize(520, 319);
    const struct {
        const char* name;
        QColor colour;
        QRect place;
    } pictures[] = {{"微信", QColor(9, 187, 7), {8, 8, 250, 250}}, {"支付宝", QColor(0, 160, 233), {256, 8, 250, 250}}};
    for (const auto& p : pictures) {
        auto* picture = new QLabel(view);
        picture->setGeometry(p.place);
        picture->setPixmap(donate_picture(p.name, p.colour));
    }
    auto* hint = new QLabel(to_qstring("建议写点备注哦"), view);
    // Plain text keeps the hint from being read as rich text.
    hint->setTextFormat(Qt::PlainText);
    hint->setGeometry(8, 264, 334, 24);
    return view;
}
}  // namespace

AboutWindow* about_window() { return g_about.get(); }

void on_about_donate_clicked() { load_window("DonateWindow", true); }

void on_about_sponsor_list_clicked() { load_window("SponsorListWindow"); }

void on_about_server_status_clicked() {}

void on_about_follow_clicked() {
    // A click served inside the post's event pump would post again, and again.
    static std::atomic<int> posting{0};
    // Testing and setting happen in one step, so while one request runs any further click returns
    // at once. The flag is cleared only after the request returns.
    if (posting.exchange(1) != 0) return;
    HttpRequestOptions options;
    options.method = 1;
    // The csrf token is read at click time, so it matches the current session.
    options.post_data = Text("fid=") + kAuthorUid + "&act=1&re_src=11&jsonp=jsonp&csrf=" + g_csrf_token.get();
    options.cookie_text = &g_session_cookie;
    http_request(addresses().main_api + "/x/relation/modify", options);
    append_log_line("[关注] 感谢关注 - Orvel青禾 UID:73510864");
    posting.store(0);
}

void on_about_details_link_pressed() { open_web_url(addresses().maker_first + "/"); }

void register_about_and_donate_windows() {
    register_window("AboutWindow", make_about_window);
    register_window("DonateWindow", make_donate_window);
}
