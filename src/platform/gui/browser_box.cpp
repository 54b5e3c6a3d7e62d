#include "platform/gui/browser_box.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <unistd.h>

#include <cstdlib>

// Qt Gui exports these for the global share context; they have no public header.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {
std::function<BrowserBox*(QWidget*)>& test_factory() {
    static std::function<BrowserBox*(QWidget*)> f;
    return f;
}

// The engine draws through contexts shared with one global context. Made here rather than
// at start-up: the GL stack costs about half a second and tens of megabytes, and most runs
// never show the login page.
void share_gl_contexts() {
    if (qt_gl_global_share_context()) return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

CreateBrowserBoxFn load_module(QString* error) {
    static CreateBrowserBoxFn create = nullptr;
    if (create) return create;
    QString path = qEnvironmentVariable("LANZHOU_BROWSER_MODULE");
    if (path.isEmpty()) path = QCoreApplication::applicationDirPath() + "/liblanzhou_browser.so";
    share_gl_contexts();
    // The engine refuses to start as root inside its own sandbox.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    static QLibrary library;
    library.setFileName(path);
    if (!library.load()) {
        if (error) *error = library.errorString();
        return nullptr;
    }
    create = reinterpret_cast<CreateBrowserBoxFn>(library.resolve("lanzhou_create_browser_box"));
    if (!create && error) *error = library.errorString();
    return create;
}
}  // namespace

std::unique_ptr<BrowserBox> create_browser_box(QWidget* parent, QString* error) {
    if (test_factory()) return std::unique_ptr<BrowserBox>(test_factory()(parent));
    CreateBrowserBoxFn create = load_module(error);
    if (!create) return nullptr;
    return std::unique_ptr<BrowserBox>(create(parent));
}

void set_browser_box_factory(std::function<BrowserBox*(QWidget*)> factory) { test_factory() = std::move(factory); }
