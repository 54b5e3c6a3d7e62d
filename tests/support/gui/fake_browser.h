// A browser box that shows nothing: it records the addresses it is sent to and answers
// "document.cookie;" with a text the test sets. The real engine has its own end-to-end test.
#pragma once
#include <QString>
#include <QWidget>
#include <vector>

#include "platform/gui/browser_box.h"

class FakeBrowserBox : public BrowserBox {
public:
    explicit FakeBrowserBox(QWidget* parent) : widget_(new QWidget(parent)) { latest() = this; }
    ~FakeBrowserBox() override {
        if (latest() == this) latest() = nullptr;
    }
    QWidget* widget() override { return widget_; }
    void set_address(const QString& url) override {
        addresses.push_back(url);
        address_ = url;
    }
    QString address() const override { return address_; }
    void run_script(const QString& script, std::function<void(const QString&)> done) override {
        scripts.push_back(script);
        done(document_cookie);
    }
    // The page moved on: the box reports its new address.
    void navigate(const QString& url) {
        address_ = url;
        if (on_address_changed) on_address_changed(url);
    }

    QString document_cookie;
    std::vector<QString> addresses, scripts;
    static FakeBrowserBox*& latest() {
        static FakeBrowserBox* box = nullptr;
        return box;
    }

private:
    QWidget* widget_;
    QString address_;
};

// Makes every browser box a fake one for the life of the object.
struct ScopedFakeBrowser {
    ScopedFakeBrowser() {
        set_browser_box_factory([](QWidget* parent) { return new FakeBrowserBox(parent); });
    }
    ~ScopedFakeBrowser() { set_browser_box_factory(nullptr); }
};
