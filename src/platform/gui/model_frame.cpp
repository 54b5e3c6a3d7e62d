/*
 * A top-level QWidget that holds its window model for as long as it lives and deletes itself when
 * closed. Its options decide whether a user's close goes ahead and what runs once the frame is
 * gone.
 */
#include "platform/gui/model_frame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "platform/qt_text.h"

ModelFrame::ModelFrame(std::shared_ptr<WindowModel> model, Options options)
    : QWidget(nullptr, options.flags), model_(std::move(model)), options_(std::move(options)) {
    setObjectName(QString::fromLatin1(options_.name));
    if (!options_.title.empty()) setWindowTitle(to_qstring(options_.title));
    if (options_.fixed_size.isValid()) setFixedSize(options_.fixed_size);
    setAttribute(Qt::WA_DeleteOnClose);
}

ModelFrame::~ModelFrame() {
    // Direct children are deleted here, while model_ is still held. QWidget's own destructor would
    // reach them only after model_ and options_ have already been destroyed.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    if (options_.gone) options_.gone();
}

void ModelFrame::closeEvent(QCloseEvent* event) {
    if (!options_.closing || options_.closing()) event->accept();
    else event->ignore();
}

void ModelFrame::bring_back() {
    // Clears only the minimised bit, so a maximised or full-screen state survives.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void centre_on_screen(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Places the window's current size at the centre of the available area; call it after the
        // size is final.
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}
