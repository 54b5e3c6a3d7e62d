/*
 * Keeps a frameless tool window beside its owner. SidePanel watches the owner's events through an
 * event filter and calls follow, which either hides the panel or moves it to the x that
 * side_panel_x picks, just below the title bar. bind_widget also calls follow when the control
 * changes. make_side_panel hands out the single page, so callers fill that page rather than the
 * tab widget.
 */
#include "shell/gui/side_panel.h"

#include <algorithm>

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>

#include "platform/control.h"
#include "platform/gui/widgets.h"
#include "shell/main_window_layout.h"

namespace {
class SidePanel : public QTabWidget {
public:
    SidePanel(QWidget* owner, Control& control)
        : QTabWidget(owner), owner_(owner), control_(control) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        setObjectName("side_panel");
        setAttribute(Qt::WA_ShowWithoutActivating);
        setTabBarAutoHide(true);  // one page: no tab header
        // The height is the main window's height less the title bar, matching the offset that
        // follow adds to the owner's y.
        setFixedSize(kSidePanelWidth, kMainWindowHeight - kTitleBarHeight);
        owner->installEventFilter(this);
    }

    // Shown beside the owner while switched on and the owner is on screen; hidden otherwise.
    void follow() {
        // The QPointer turns null if the owner is destroyed, so the panel then hides instead of
        // reading a dead widget.
        const bool shown = control_.visible() && owner_ && owner_->isVisible() && !owner_->isMinimized();
        if (!shown) {
            hide();
            return;
        }
        const QRect owner_place = owner_->frameGeometry();
        const QScreen* screen = owner_->screen();
        move(side_panel_x(owner_place, screen ? screen->geometry() : QRect(), width()), owner_place.y() + kTitleBarHeight);
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == owner_) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
            case QEvent::WinIdChange:
                follow();
                break;
            default:
                break;
            }
        }
        // Returning false lets the owner still handle every event itself.
        return false;
    }

private:
    QPointer<QWidget> owner_;
    Control& control_;
};
}  // namespace

// Example: owner at x 100 and 800 wide, panel 280, screen 0..1000: beyond is 900 and 1180
// overflows, 100-280 is below 0, so the result is max(0, 720) = 720.
int side_panel_x(const QRect& owner, const QRect& screen, int width) {
    const int beyond = owner.x() + owner.width();
    if (screen.isEmpty() || beyond + width <= screen.x() + screen.width()) return beyond;
    if (owner.x() - width >= screen.x()) return owner.x() - width;
    return std::max(screen.x(), screen.x() + screen.width() - width);
}

QWidget* make_side_panel(QWidget* owner, Control& control) {
    auto* panel = new SidePanel(owner, control);
    auto* page = new QWidget(panel);
    panel->addTab(page, QString());
    bind_widget(control, panel, [](QWidget* w, const Control&) { static_cast<SidePanel*>(w)->follow(); });
    return page;
}
