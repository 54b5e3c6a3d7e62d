// The browser box over Qt WebEngine, with an off-the-record profile: nothing of a login is
// kept on disk by the engine.
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

#include "platform/gui/browser_box.h"

namespace {
class WebEngineBrowserBox final : public BrowserBox {
public:
    explicit WebEngineBrowserBox(QWidget* parent) : container_(new QWidget(parent)) {
        auto* layout = new QVBoxLayout(container_);
        layout->setContentsMargins(0, 0, 0, 0);
        profile_ = new QWebEngineProfile(container_);  // no storage name: off the record
        view_ = new QWebEngineView(container_);
        page_ = new QWebEnginePage(profile_, view_);
        view_->setPage(page_);
        layout->addWidget(view_);
        // Both a URL change and a finished load report the address, so on_address_changed can be
        // called twice for one navigation with the same URL.
        QObject::connect(view_, &QWebEngineView::urlChanged, [this](const QUrl& url) { report(url); });
        QObject::connect(view_, &QWebEngineView::loadFinished, [this](bool) { report(view_->url()); });
    }
    // Deleting view_ also deletes page_, which was created with view_ as its QObject parent;
    // deleting the container then takes the profile and the layout with it.
    ~WebEngineBrowserBox() override {
        // The page must go before its profile.
        delete view_;
        view_ = nullptr;
        delete container_.data();
    }

    QWidget* widget() override { return container_; }
    void set_address(const QString& url) override { view_->setUrl(QUrl(url)); }
    QString address() const override { return view_->url().toString(); }
    // The callback runs later, when the page delivers the script's result; any result is turned
    // into a string and an empty done is ignored.
    void run_script(const QString& script, std::function<void(const QString&)> done) override {
        page_->runJavaScript(script, [done = std::move(done)](const QVariant& result) {
            if (done) done(result.toString());
        });
    }

private:
    void report(const QUrl& url) {
        if (on_address_changed) on_address_changed(url.toString());
    }
    QPointer<QWidget> container_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QWebEnginePage* page_ = nullptr;
};
}  // namespace

// C linkage and default visibility keep this symbol's name unmangled and exported, so it can be
// found by name; the caller owns the returned object.
extern "C" __attribute__((visibility("default"))) BrowserBox* lanzhou_create_browser_box(QWidget* parent) {
    return new WebEngineBrowserBox(parent);
}
